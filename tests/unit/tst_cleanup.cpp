#include <QTest>

#include "core/pipeline/Cleanup.h"
#include "core/platform/Text.h"

Q_DECLARE_METATYPE(ContextProfile)

namespace {
const QString LF = QStringLiteral("\n");
using P = ContextProfile;
}  // namespace

class TestCleanup : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void clean_data();
  void clean();
  void cleanupOff_data();
  void cleanupOff();
  void collapse_data();
  void collapse();
  void emailRule_data();
  void emailRule();
  void joiner_data();
  void joiner();
  void joinerChainsOverPasses();
  void joinerStopsAfterEightPasses();
  void commandFlags_data();
  void commandFlags();
  void codeSymbols_data();
  void codeSymbols();
  void codeSymbolOrder();
  void stripFillers_data();
  void stripFillers();
  void tidy_data();
  void tidy();
  void layout_data();
  void layout();
  void capitalizeFirst_data();
  void capitalizeFirst();
  void wordSets();
};

void TestCleanup::clean_data() {
  QTest::addColumn<ContextProfile>("profile");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  // Worked examples of the pipeline.
  QTest::newRow("leading filler") << P::generic << "um so I think we should go." << "So I think we should go.";
  QTest::newRow("fillers with commas, like in commas") << P::generic << "So, um, I think, like, we should go."
                                                       << "So I think we should go.";
  QTest::newRow("filler alone keeps the stop") << P::generic << "Um." << ".";
  QTest::newRow("raw ended punctuated, cleaned no longer does") << P::generic << "I'll be there in five, uh,"
                                                                << "I'll be there in five.";
  QTest::newRow("raw without ending punctuation gets no stop") << P::generic << "send it" << "Send it";
  QTest::newRow("trailing space is not punctuation") << P::generic << "send it " << "Send it";
  QTest::newRow("punctuation decided on the raw text, not trimmed") << P::generic << "send it. " << "Send it.";
  QTest::newRow("ellipsis ends punctuated") << P::generic << "well…" << "Well…";
  QTest::newRow("ideographic full stop is ending punctuation") << P::generic << "hello。" << "Hello。";
  QTest::newRow("no space is removed before an ideographic full stop") << P::generic << "hello 。" << "Hello 。";
  QTest::newRow("space before comma") << P::generic << "hello , world." << "Hello, world.";
  QTest::newRow("double dash") << P::generic << "run the tests with dash dash verbose" << "Run the tests with --verbose";
  QTest::newRow("function word before dot") << P::generic << "it is the dot com era" << "It is the dot com era";
  QTest::newRow("slash joins") << P::generic << "file slash name" << "File/name";
  QTest::newRow("arrow joins") << P::generic << "x arrow y" << "X->y";
  QTest::newRow("new line") << P::generic << "first item new line second item" << "First item" + LF + "Second item";
  QTest::newRow("bullets") << P::generic << "shopping list new bullet milk new bullet eggs"
                           << "Shopping list" + LF + "- Milk" + LF + "- Eggs";
  QTest::newRow("paragraph") << P::generic << "Hello new paragraph how are you" << "Hello" + LF + LF + "How are you";
  QTest::newRow("paragraph, code keeps lower case") << P::code << "Hello new paragraph how are you"
                                                    << "Hello" + LF + LF + "how are you";
  QTest::newRow("email address with a joined local part") << P::email << "write to john dot smith at example dot com"
                                                          << "Write to john.smith@example.com";
  QTest::newRow("email rule blocked by me") << P::email << "email me at version 2 dot 1" << "Email me at version 2.1";
  QTest::newRow("generic never forms an address") << P::generic << "write to john at example dot com"
                                                  << "Write to john at example.com";
  QTest::newRow("command name lowered, stop removed") << P::code << "Git status." << "git status";
  QTest::newRow("em dash flag") << P::code << "npm install — save" << "npm install --save";
  QTest::newRow("parentheses") << P::code << "print open paren x close paren" << "print (x)";
  QTest::newRow("operator spacing") << P::code << "if count triple equals zero" << "if count === zero";
  QTest::newRow("joiner chain over two passes") << P::code << "src slash app slash main" << "src/app/main";
  QTest::newRow("terminal like code") << P::terminal << "LS dash dash all." << "ls --all";
  QTest::newRow("chat capitalises and ends") << P::chat << "ok, sounds good." << "Ok, sounds good.";
  QTest::newRow("document capitalises and ends") << P::document << "uh the plan is ready!" << "The plan is ready!";
  QTest::newRow("self-correction inside the pipeline") << P::generic << "send it to John, no, Mike." << "Send it to Mike.";
  QTest::newRow("correction lower case start is capitalised") << P::generic << "Yes, no problem." << "Problem.";
  QTest::newRow("restart keeps its own case, then the first letter is raised")
      << P::generic << "let's meet tomorrow, actually let's meet Friday." << "Let's meet Friday.";
  QTest::newRow("only the first sentence is capitalised") << P::generic << "one. two." << "One. two.";
  QTest::newRow("full upper case of a first letter") << P::generic << "ßtraße" << "SStraße";
  // A run of dots is what was said: neither the final-stop removal nor the spacing rule may
  // change it in code and terminal text.
  QTest::newRow("run of two dots kept, code") << P::code << "cd .." << "cd ..";
  QTest::newRow("run of two dots kept, terminal") << P::terminal << "cd .." << "cd ..";
  QTest::newRow("run of dots inside a command, terminal") << P::terminal << "cd .. and ls" << "cd .. and ls";
  QTest::newRow("single stop after a space still pulled, terminal") << P::terminal << "ls . then" << "ls. then";
  QTest::newRow("generic prose still pulls the dots") << P::generic << "and then .." << "And then..";
  QTest::newRow("path ending in a run of dots kept") << P::terminal << "ls ~/.." << "ls ~/..";
  QTest::newRow("three dots kept") << P::terminal << "wait..." << "wait...";
  QTest::newRow("single final stop still removed") << P::terminal << "git status ." << "git status";
  QTest::newRow("stop after a word with inner dots") << P::code << "use e.g." << "use e.g";
  for (const P p : allContextProfiles()) {
    QTest::addRow("empty, %s", qPrintable(toRaw(p))) << p << "" << "";
    QTest::addRow("white space only, %s", qPrintable(toRaw(p))) << p << " \n\t " << "";
  }
}

void TestCleanup::clean() {
  QFETCH(ContextProfile, profile);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::clean(input, {}, profile), expected);
}

// The cleanup mode "off": replacements, then the layout commands only.
void TestCleanup::cleanupOff_data() {
  QTest::addColumn<ContextProfile>("profile");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("layout command normalises and capitalises") << P::generic << "um hello new line world" << "Um hello" + LF + "World";
  QTest::newRow("no layout command: unchanged, not capitalised") << P::generic << "um hello world" << "um hello world";
  QTest::newRow("no layout command: spacing kept") << P::generic << "  um  hello   world " << "  um  hello   world ";
  QTest::newRow("fillers, corrections, symbols stay as recognised")
      << P::code << "um send it, no, open paren newline done" << "um send it, no, open paren" + LF + "done";
  QTest::newRow("replacements apply") << P::generic << "call jon new line ok" << "Call John" + LF + "Ok";
  QTest::newRow("code lines keep lower case") << P::code << "a new line b" << "a" + LF + "b";
  QTest::newRow("empty") << P::generic << "" << "";
}

void TestCleanup::cleanupOff() {
  QFETCH(ContextProfile, profile);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  const QList<WordReplacement> replacements{WordReplacement::make(QStringLiteral("jon"), QStringLiteral("John"))};
  QCOMPARE(RuleCleaner::applySpokenFormatting(RuleCleaner::applyReplacements(input, replacements), profile), expected);
}

void TestCleanup::collapse_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("runs and ends") << "  a \t b\n\nc  " << "a b c";
  QTest::newRow("unicode spaces and separators") << "a\u00a0b\u2028c\u3000d\u0085e" << "a b c d e";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("only white space") << " \r\n " << "";
}

void TestCleanup::collapse() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::collapse(input), expected);
}

void TestCleanup::emailRule_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("plain address") << "bob at example dot com" << "bob@example.com";
  QTest::newRow("local part with symbols") << "j.r_s+1 at my-host dot org" << "j.r_s+1@my-host.org";
  QTest::newRow("blocked: me") << "email me at example dot com" << "email me at example.com";
  QTest::newRow("blocked: look") << "look at google dot com" << "look at google.com";
  QTest::newRow("blocked: to") << "send it to at home dot com" << "send it to at home.com";
  QTest::newRow("blocked word is whole-word only") << "meg at example dot com" << "meg@example.com";
  QTest::newRow("blocked in any letter case") << "Write HERE at example dot com" << "Write HERE at example.com";
  QTest::newRow("top-level part needs two letters") << "bob at example dot c" << "bob at example.c";
  QTest::newRow("top-level part not followed by a digit") << "bob at example dot com2" << "bob at example.com2";
  QTest::newRow("local part cannot start after a letter") << "café at example dot com" << "café at example.com";
}

void TestCleanup::emailRule() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::spokenPunctuation(input, P::email), expected);
}

void TestCleanup::joiner_data() {
  QTest::addColumn<ContextProfile>("profile");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("function word keeps the spoken form") << P::generic << "the dot com" << "the dot com";
  QTest::newRow("function word in capitals") << P::generic << "INTO slash out" << "INTO slash out";
  QTest::newRow("joiner in capitals") << P::generic << "a1 UNDERSCORE b" << "a1_b";
  QTest::newRow("token may start inside a word") << P::generic << "x.y dot z" << "x.y.z";
  QTest::newRow("chain joins over passes") << P::generic << "p slash q slash r slash s slash t" << "p/q/r/s/t";
  QTest::newRow("a is a function word") << P::generic << "a slash b" << "a slash b";
  // "the" is kept spoken only while it is the whole left token; once joined it is not.
  QTest::newRow("function word inside a joined token") << P::generic << "file slash the dot txt" << "file/the.txt";
  QTest::newRow("double dash in every profile") << P::chat << "use double-dash force" << "use --force";
  QTest::newRow("double dash spoken apart") << P::generic << "double dash verbose" << "--verbose";
  QTest::newRow("hyphen dash") << P::generic << "hyphen dash x" << "--x";
  QTest::newRow("no joiner without a token before") << P::generic << "slash b" << "slash b";
}

void TestCleanup::joiner() {
  QFETCH(ContextProfile, profile);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::spokenPunctuation(input, profile), expected);
}

void TestCleanup::joinerChainsOverPasses() {
  // One pass joins what it finds; the joined token is joined further on the next pass.
  const QString chain = QStringLiteral("src slash app slash main");
  QCOMPARE(RuleCleaner::detail::joinerPass(chain), QStringLiteral("src/app slash main"));
  QCOMPARE(RuleCleaner::detail::joinerPassWithPattern(chain), QStringLiteral("src/app slash main"));
}

void TestCleanup::joinerStopsAfterEightPasses() {
  // Each pass joins neighbouring pairs, so eight passes join a chain of 256 tokens fully
  // and leave one spoken joiner in a chain of 257.
  auto chain = [](int tokens, const QString& joiner) {
    QStringList parts;
    for (int i = 0; i < tokens; ++i) parts.append(QStringLiteral("w%1").arg(i));
    return parts.join(joiner);
  };
  QCOMPARE(RuleCleaner::spokenPunctuation(chain(256, QStringLiteral(" slash ")), P::code), chain(256, QStringLiteral("/")));
  QCOMPARE(RuleCleaner::spokenPunctuation(chain(257, QStringLiteral(" slash ")), P::code),
           chain(256, QStringLiteral("/")) + QStringLiteral(" slash w256"));
}

void TestCleanup::commandFlags_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("two hyphens with spaces") << "git commit - - amend" << "git commit --amend";
  QTest::newRow("en and em dash pair at start") << "– — force" << "--force";
  QTest::newRow("em dash") << "npm install — save" << "npm install --save";
  QTest::newRow("en dash") << "ls – l" << "ls -l";
  QTest::newRow("dash inside a word stays") << "a—b" << "a—b";
  QTest::newRow("capitalised command") << "Git status" << "git status";
  QTest::newRow("all capitals") << "LS" << "ls";
  QTest::newRow("first word includes its comma") << "Git, status" << "Git, status";
  QTest::newRow("not a command") << "Hello world" << "Hello world";
  QTest::newRow("only the first word") << "Docker run Git" << "docker run Git";
}

void TestCleanup::commandFlags() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::commandFlags(input), expected);
}

void TestCleanup::codeSymbols_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("dollar written literally") << "echo dollar sign 1" << "echo $ 1";
  QTest::newRow("backslash written literally") << "backslash n" << "\\ n";
  QTest::newRow("quotes") << "double quote hi single quote" << "\" hi '";
  QTest::newRow("longer phrase first") << "a not equals b triple equals c double equals d equals e"
                                       << "a != b === c == d = e";
  QTest::newRow("double pipe before pipe") << "a double pipe b pipe c" << "a || b | c";
  QTest::newRow("curly brace before brace") << "open curly brace close brace" << "{ }";
  QTest::newRow("any white space between words") << "open \t  paren" << "(";
  QTest::newRow("no letter or digit may touch") << "equalsx 2equals semicolon;" << "equalsx 2equals ;;";
  QTest::newRow("any letter case") << "Open Paren BANG" << "( !";
  QTest::newRow("semicolon is not colon") << "semicolon colon" << "; :";
}

void TestCleanup::codeSymbols() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::applyCodeSymbols(input), expected);
}

void TestCleanup::codeSymbolOrder() {
  const QList<RuleCleaner::CodeSymbol>& table = RuleCleaner::codeSymbolTable();
  QCOMPARE(table.size(), 47);
  QCOMPARE(table.first().phrase, QStringLiteral("triple equals"));
  QCOMPARE(table[32].symbol, QStringLiteral("\\"));
  QCOMPARE(table[4].symbol, QStringLiteral("||"));
  QCOMPARE(table.last().phrase, QStringLiteral("bang"));
  // In the code profile symbols come after the flags and before the joiner.
  QCOMPARE(RuleCleaner::spokenPunctuation(QStringLiteral("Cd src forward slash app"), P::code), QStringLiteral("cd src / app"));
}

void TestCleanup::stripFillers_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("comma before and after") << "So, um, I think" << "So I think";
  QTest::newRow("whole words only") << "umbrella hummus" << "umbrella hummus";
  QTest::newRow("longer fillers") << "umm uhh hmm erm fine" << "    fine";
  QTest::newRow("any case") << "UH okay" << " okay";
  QTest::newRow("like in commas") << "it was, like, great" << "it was great";
  QTest::newRow("you know in commas") << "it was, you know, fine" << "it was fine";
  QTest::newRow("like without commas stays") << "I like it" << "I like it";
  QTest::newRow("Japanese with ideographic comma") << "えーと、明日" << " 明日";
  QTest::newRow("Hindi") << "उम ठीक है" << " ठीक है";
  // Before a cue the comma that came before the filler stays, so the cue keeps its mark.
  QTest::newRow("comma before a cue kept") << "John, uh, no, Mike" << "John, no, Mike";
  QTest::newRow("comma before a two-word cue kept") << "John, um actually no" << "John, actually no";
  QTest::newRow("comma after the filler goes before a cue") << "said uh, no to that" << "said no to that";
  QTest::newRow("one comma for a run of fillers") << "John, uh,, um, no" << "John,  no";
  QTest::newRow("comma kept, not plain text") << "José, uh, no, Mike" << "José, no, Mike";
  QTest::newRow("a word containing a cue is no cue") << "Go, uh, nowhere" << "Go nowhere";
}

void TestCleanup::stripFillers() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::stripFillers(input), expected);
}

void TestCleanup::tidy_data() {
  QTest::addColumn<ContextProfile>("profile");
  QTest::addColumn<bool>("endsPunctuated");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("space before marks") << P::generic << false << "a , b ; c : d !" << "A, b; c: d!";
  QTest::newRow("space after ideographic marks") << P::generic << false << "は、 です。 そう" << "は、です。そう";
  QTest::newRow("doubled comma") << P::generic << false << "a,, b, , c" << "A, b, c";
  QTest::newRow("leading commas, semicolons, colons") << P::generic << false << ", ; : hi" << "Hi";
  QTest::newRow("stop appended when the raw text ended punctuated") << P::generic << true << "done" << "Done.";
  QTest::newRow("no stop when already ending punctuated") << P::email << true << "done?" << "Done?";
  QTest::newRow("nothing appended to an empty text") << P::generic << true << "" << "";
  QTest::newRow("code spacing") << P::code << false << "f( x , y ) [ 1 ] a&&b c  ||d x==y" << "f(x, y) [1] a && b c || d x == y";
  QTest::newRow("operators not touched in generic") << P::generic << false << "a==b" << "A==b";
  QTest::newRow("code stop removed whatever endsPunctuated says") << P::code << false << "run ." << "run";
  QTest::newRow("code keeps a run of dots") << P::code << true << "cd .." << "cd ..";
  QTest::newRow("code keeps an ellipsis") << P::code << true << "so…" << "so…";
  QTest::newRow("code does not capitalise") << P::terminal << false << "echo hi" << "echo hi";
}

void TestCleanup::tidy() {
  QFETCH(ContextProfile, profile);
  QFETCH(bool, endsPunctuated);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::tidy(input, endsPunctuated, profile), expected);
}

void TestCleanup::layout_data() {
  QTest::addColumn<ContextProfile>("profile");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("next paragraph break with its comma") << P::generic << "a next paragraph break, b" << "A" + LF + LF + "B";
  QTest::newRow("paragraph break") << P::generic << "a paragraph break b" << "A" + LF + LF + "B";
  QTest::newRow("newline with a full stop") << P::generic << "a newline. b" << "A" + LF + "B";
  QTest::newRow("line break") << P::generic << "a line break b" << "A" + LF + "B";
  QTest::newRow("next bullet point") << P::generic << "list next bullet point x bullet point y"
                                     << "List" + LF + "- X" + LF + "- Y";
  QTest::newRow("at most one empty line") << P::generic << "a new paragraph new paragraph b" << "A" + LF + LF + "B";
  QTest::newRow("ends trimmed") << P::generic << "new line a new line" << "A";
  QTest::newRow("spaces inside lines joined, tabs kept") << P::generic << "a  \tb new line c" << "A \tb" + LF + "C";
  QTest::newRow("code bullets not capitalised") << P::code << "x new bullet y" << "x" + LF + "- y";
  QTest::newRow("no command, returned exactly") << P::generic << "  a  b " << "  a  b ";
  QTest::newRow("newspaper is no command") << P::generic << "newspaper linebreak" << "newspaper linebreak";
}

void TestCleanup::layout() {
  QFETCH(ContextProfile, profile);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::applySpokenFormatting(input, profile), expected);
}

void TestCleanup::capitalizeFirst_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("lower letter") << "hello" << "Hello";
  QTest::newRow("already upper") << "Hello" << "Hello";
  QTest::newRow("not a letter") << "1st" << "1st";
  QTest::newRow("accented") << "élan" << "Élan";
  QTest::newRow("combining mark stays with its letter") << "e\u0301lan" << "E\u0301lan";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("normalizeLayout rows use it") << "- x" << "- x";
}

void TestCleanup::capitalizeFirst() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::capitalizeFirst(input), expected);
}

void TestCleanup::wordSets() {
  QCOMPARE(RuleCleaner::functionWords().size(), 51);
  QCOMPARE(RuleCleaner::commandNames().size(), 17);
  QCOMPARE(RuleCleaner::pronouns().size(), 12);
  QCOMPARE(RuleCleaner::determiners().size(), 13);
  QCOMPARE(RuleCleaner::units().size(), 8);
  QCOMPARE(RuleCleaner::auxiliaries().size(), 27);
  QCOMPARE(RuleCleaner::prepositions().size(), 17);
}

QTEST_GUILESS_MAIN(TestCleanup)
#include "tst_cleanup.moc"
