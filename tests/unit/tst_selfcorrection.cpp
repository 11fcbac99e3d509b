#include <QRandomGenerator>
#include <QTest>

#include "core/pipeline/Cleanup.h"
#include "core/platform/Text.h"

Q_DECLARE_METATYPE(ContextProfile)

namespace {

// The cue words as the recogniser writes them; none may survive a resolved dictation.
const Text::Regex& anyCue() {
  static const Text::Regex cue(
      QStringLiteral(R"(\b(?:scratch that|i meant|no wait|actually|sorry|wait|make that|i mean|no)\b)"), Text::CaseInsensitive);
  return cue;
}

QString lowerFirst(const QString& s) { return s.isEmpty() ? s : s.left(1).toLower() + s.mid(1); }

struct Dictation {
  QString text;
  QString ending;  // what the cleaned text must end with
};

// Multi-cue dictations built from a few sentence shapes, cue phrases and fillers of each slot.
QList<Dictation> generatedDictations() {
  const QStringList cues{QStringLiteral("no"),         QStringLiteral("actually"),    QStringLiteral("sorry"),
                         QStringLiteral("wait"),       QStringLiteral("I mean"),      QStringLiteral("make that"),
                         QStringLiteral("no wait"),    QStringLiteral("actually no"), QStringLiteral("no actually"),
                         QStringLiteral("sorry no"),   QStringLiteral("I meant"),     QStringLiteral("NO")};
  const QStringList names{QStringLiteral("Anna"), QStringLiteral("Ben"), QStringLiteral("Carl"), QStringLiteral("Dora"),
                          QStringLiteral("Emil")};
  const QStringList starts{QStringLiteral("Meet"), QStringLiteral("Send it to"), QStringLiteral("Call"),
                           QStringLiteral("Invite")};
  const QStringList colours{QStringLiteral("red"), QStringLiteral("blue"), QStringLiteral("green"), QStringLiteral("black")};
  QList<Dictation> out;
  QRandomGenerator random(2026);
  auto pick = [&random](const QStringList& from) { return from[random.bounded(from.size())]; };
  while (out.size() < 36) {
    const int cueCount = 2 + int(random.bounded(2));
    const int shape = out.size() % 3;
    QString text;
    QString last;
    if (shape == 0) {
      text = pick(starts) + QLatin1Char(' ') + pick(names);
      for (int c = 0; c < cueCount; ++c) text += QStringLiteral(", %1, %2").arg(pick(cues), last = pick(names));
      out.append({text + QLatin1Char('.'), last + QLatin1Char('.')});
    } else if (shape == 1) {
      text = QStringLiteral("call me at %1 pm").arg(1 + random.bounded(12));
      for (int c = 0; c < cueCount; ++c)
        text += QStringLiteral(", %1, %2 pm").arg(pick(cues), last = QString::number(1 + random.bounded(12)));
      out.append({text + QLatin1Char('.'), QStringLiteral("at %1 pm.").arg(last)});
    } else {
      text = QStringLiteral("I want the ") + pick(colours);
      for (int c = 0; c < cueCount; ++c) text += QStringLiteral(", %1, the %2").arg(pick(cues), last = pick(colours));
      out.append({text + QLatin1Char('.'), QStringLiteral("I want the %1.").arg(last)});
    }
  }
  return out;
}

// The worked correction examples, with a doubled cue.
const QStringList& workedExamples() {
  static const QStringList examples{
      "Send it to John, no, Mike.", "Let's meet at noon, actually at 3 pm.", "Call me at 5 pm, no, 6 pm.",
      "5 baje, no, 6 baje", "Please do, I mean, send it today.", "report bhejo, actually email karo",
      "Buy the red car, actually the blue bike.", "Buy the car, actually the blue bike.", "I want the red, no, the blue.",
      "Book a table, sorry, we need two tables.", "Let's meet tomorrow, actually let's meet Friday.",
      "Call Bob now, actually text first then call Bob.", "I said no to that.", "Send it, scratch that.", "Yes, no problem.",
      "Meet Anna, no, Ben, no, Carl.", "Send it to John, no, no, Mike."};
  return examples;
}

}  // namespace

class TestSelfCorrection : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void corrections_data();
  void corrections();
  void decisionRules_data();
  void decisionRules();
  void outOfRangeCueIsNoCorrection();
  void words_data();
  void words();
  void lastWordBoundary_data();
  void lastWordBoundary();
  void dropLastWord_data();
  void dropLastWord();
  void everyCueDecidedOnTheCurrentText_data();
  void everyCueDecidedOnTheCurrentText();
  void leadingHesitationChangesNothing_data();
  void leadingHesitationChangesNothing();
  void hesitationBeforeACue_data();
  void hesitationBeforeACue();
  void hesitationBeforeACueChangesNothing_data();
  void hesitationBeforeACueChangesNothing();
};

void TestSelfCorrection::corrections_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("short replacement after a comma") << "Send it to John, no, Mike." << "Send it to Mike.";
  QTest::newRow("preposition found before the cue") << "Let's meet at noon, actually at 3 pm." << "Let's meet at 3 pm.";
  QTest::newRow("number and unit") << "Call me at 5 pm, no, 6 pm." << "Call me at 6 pm.";
  QTest::newRow("number and unit, nothing left before") << "5 baje, no, 6 baje" << "6 baje";
  QTest::newRow("auxiliary ending") << "Please do, I mean, send it today." << "Please do, send it today.";
  QTest::newRow("auxiliary ending, Hindi") << "report bhejo, actually email karo" << "report bhejo, email karo";
  QTest::newRow("determiner phrase as long as the correction") << "Buy the red car, actually the blue bike."
                                                               << "Buy the blue bike.";
  QTest::newRow("determiner phrase shorter than the correction") << "Buy the car, actually the blue bike."
                                                                 << "Buy the car, the blue bike.";
  QTest::newRow("seam drops a repeated word") << "I want the red, no, the blue." << "I want the blue.";
  QTest::newRow("restart on a pronoun") << "Book a table, sorry, we need two tables." << "we need two tables.";
  QTest::newRow("restart on the same two first words") << "Let's meet tomorrow, actually let's meet Friday."
                                                       << "let's meet Friday.";
  QTest::newRow("restart when the correction ends with the first two words")
      << "Call Bob now, actually text first then call Bob." << "text first then call Bob.";
  QTest::newRow("no punctuation before the cue") << "I said no to that." << "I said no to that.";
  QTest::newRow("no word after the cue") << "Send it, scratch that." << "Send it, scratch that.";
  QTest::newRow("only word before the cue dropped") << "Yes, no problem." << "problem.";
  QTest::newRow("two cues, last first") << "Meet Anna, no, Ben, no, Carl." << "Meet Carl.";
  QTest::newRow("cue in capitals") << "Send it to John, NO, Mike." << "Send it to Mike.";
  QTest::newRow("cue capitalised") << "Meet at noon, Actually at one." << "Meet at one.";
  QTest::newRow("wait, I mean is one cue") << "Call Anna, wait, I mean Ben" << "Call Ben";
  QTest::newRow("no, scratch that is one cue") << "Call Anna, no scratch that Ben" << "Call Ben";
  QTest::newRow("a word containing a cue is no cue") << "Go now, nowhere else." << "Go now, nowhere else.";
  QTest::newRow("no cue at all") << "plain text" << "plain text";
  QTest::newRow("empty") << "" << "";
}

void TestSelfCorrection::corrections() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::applyCorrections(input), expected);
}

// One cue (the last occurrence of `cue` in the text) decided by resolveCorrection, rule by rule.
void TestSelfCorrection::decisionRules_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("cue");
  QTest::addColumn<std::optional<QString>>("expected");
  using R = std::optional<QString>;
  QTest::newRow("gate: nothing before") << "no, Mike" << "no" << R();
  QTest::newRow("gate: nothing after") << "Send it, no" << "no" << R();
  QTest::newRow("gate: no punctuation before") << "Send it no Mike" << "no" << R();
  QTest::newRow("gate: semicolon is no gate punctuation") << "Send it; no, Mike" << "no" << R();
  QTest::newRow("gate: nothing but punctuation after") << "Send it, no, ..." << "no" << R();
  QTest::newRow("after: leading commas and ideographic marks removed") << "Send it, no,、。 Mike" << "no" << R("Send Mike");
  QTest::newRow("restart: same first two words") << "Go to the shop, no, go to the bank." << "no" << R("go to the bank.");
  QTest::newRow("restart: needs two words each") << "Go, no, go." << "no" << R("go.");
  QTest::newRow("restart: pronoun") << "Buy milk, sorry, it's fine." << "sorry" << R("it's fine.");
  QTest::newRow("restart: pronoun with its apostrophe") << "Book a table, sorry, let's book two." << "sorry"
                                                        << R("let's book two.");
  QTest::newRow("restart: pronoun before the apostrophe") << "Book a table, sorry, they're full tonight." << "sorry"
                                                          << R("they're full tonight.");
  QTest::newRow("restart: no pronoun either way") << "Meet Tom, no, don't call him today." << "no"
                                                  << R("Meet Tom, don't call him today.");
  QTest::newRow("core: only punctuation before") << ", no, Mike" << "no" << R();
  QTest::newRow("auxiliary: nothing dropped") << "We did, actually, sell it all today" << "actually" << R("We did, sell it all today");
  QTest::newRow("preposition: last occurrence anchors") << "Go to Rome to Paris, no, to Oslo." << "no" << R("Go to Rome to Oslo.");
  QTest::newRow("preposition: whole word only") << "Meet Tom, no, at six." << "no" << R("Meet at six.");
  QTest::newRow("preposition not found falls through") << "Meet Tom, no, at six sharp today." << "no"
                                                      << R("Meet Tom, at six sharp today.");
  QTest::newRow("preposition with nothing before") << "At noon, no, at one" << "no" << R("at one");
  QTest::newRow("units need a number before them") << "Call at five pm, no, six pm." << "no" << R("Call at five six pm.");
  QTest::newRow("units with digits") << "Wait 10 minutes, actually, 20 minutes" << "actually" << R("Wait 20 minutes");
  QTest::newRow("drop: full stop before the cue") << "Send it to John. Actually Mike and Sue come too." << "Actually"
                                                 << R("Send it to Mike and Sue come too.");
  QTest::newRow("drop: seam can swallow the whole correction") << "the cat sat, no, cat." << "no" << R("the cat");
  QTest::newRow("determiner: phrase long enough") << "Take my old red car, no, the new bike." << "no" << R("Take the new bike.");
  QTest::newRow("determiner: last determiner decides") << "Take the car and a red bike, no, a new scooter." << "no"
                                                      << R("Take the car and a new scooter.");
  QTest::newRow("determiner: none in the core") << "Call Bob, actually the new guy." << "actually" << R("Call Bob, the new guy.");
  QTest::newRow("otherwise one comma") << "Meet at the cafe, actually let us go home" << "actually"
                                       << R("Meet at the cafe, let us go home");
}

void TestSelfCorrection::decisionRules() {
  QFETCH(QString, text);
  QFETCH(QString, cue);
  QFETCH(std::optional<QString>, expected);
  const qsizetype at = text.lastIndexOf(cue);
  QVERIFY(at >= 0);
  QCOMPARE(RuleCleaner::resolveCorrection(text, {at, cue.size()}), expected);
}

void TestSelfCorrection::outOfRangeCueIsNoCorrection() {
  QCOMPARE(RuleCleaner::resolveCorrection(QStringLiteral("a, no, b"), {6, 5}), std::nullopt);
  QCOMPARE(RuleCleaner::resolveCorrection(QStringLiteral("a, no, b"), {-1, 2}), std::nullopt);
}

void TestSelfCorrection::words_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("apostrophes split") << "It's 5 o'clock." << QStringList{"it", "s", "5", "o", "clock"};
  QTest::newRow("any script, marks kept") << "Café, नमस्ते 東京" << QStringList{"café", "नमस्ते", "東京"};
  QTest::newRow("underscore splits") << "snake_case" << QStringList{"snake", "case"};
  QTest::newRow("nothing") << " ,. " << QStringList{};
}

void TestSelfCorrection::words() {
  QFETCH(QString, input);
  QFETCH(QStringList, expected);
  QCOMPARE(RuleCleaner::words(input), expected);
}

void TestSelfCorrection::lastWordBoundary_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<QString>("text");
  QTest::addColumn<std::optional<qsizetype>>("expected");
  QTest::newRow("last occurrence") << "to" << "go to a to b" << std::optional<qsizetype>(8);
  QTest::newRow("case-insensitive") << "at" << "AT noon" << std::optional<qsizetype>(0);
  QTest::newRow("whole word") << "at" << "that cat" << std::optional<qsizetype>();
  QTest::newRow("pattern characters escaped") << "a.b" << "axb a.b" << std::optional<qsizetype>(4);
  QTest::newRow("UTF-16 offset") << "to" << "😀 to" << std::optional<qsizetype>(3);
}

void TestSelfCorrection::lastWordBoundary() {
  QFETCH(QString, word);
  QFETCH(QString, text);
  QFETCH(std::optional<qsizetype>, expected);
  QCOMPARE(RuleCleaner::lastWordBoundary(word, text), expected);
}

void TestSelfCorrection::dropLastWord_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("last word") << "Send it to John" << "Send it to";
  QTest::newRow("trailing punctuation first") << " Send it to John.!, " << "Send it to";
  QTest::newRow("punctuation before the last space stays") << "Meet Anna, no, Ben" << "Meet Anna, no,";
  QTest::newRow("ideographic marks") << "a b。、" << "a";
  QTest::newRow("one word") << "John" << "";
  QTest::newRow("empty") << "" << "";
}

void TestSelfCorrection::dropLastWord() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::dropLastWord(input), expected);
}

// Resolving one cue rewrites the text; the cues before it are found again in the new text, so
// a shift of the text (such as the space a leading hesitation leaves) never puts a cue on the
// wrong words.
void TestSelfCorrection::everyCueDecidedOnTheCurrentText_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("two cues") << "Meet Anna, no, Ben, no, Carl." << "Meet Carl.";
  QTest::newRow("two cues after a hesitation") << "uh meet Anna, no, Ben, no, Carl." << "Meet Carl.";
  QTest::newRow("two cues with a seam") << "um I want the red, no, the blue, no, the green." << "I want the green.";
  QTest::newRow("doubled cue") << "Send it to John, no, no, Mike." << "Send it to John, Mike.";
  QTest::newRow("three cues after a hesitation") << "um call me at 5 pm, no, 6 pm, actually 7 pm, sorry, 8 pm."
                                                 << "Call me at 8 pm.";
  QTest::newRow("declined cue after a resolved one") << "uh meet Anna, no, Ben and say no to Carl."
                                                     << "Meet Anna, Ben and say no to Carl.";
  QTest::newRow("hesitation between the cues") << "Meet Anna, no, uh, Ben, no, Carl." << "Meet Carl.";
  // A correction that cuts a two-word cue in half leaves a cue of its own ("no wait" becomes
  // "no"), which is decided like any other cue in the text as it now stands.
  QTest::newRow("cut cue decided as it stands") << "Call Anna, no wait, no, Carl." << "Call Carl.";
  QTest::newRow("cut cue after a hesitation") << "uh call Anna, no wait, no, Carl." << "Call Carl.";
  QTest::newRow("cut cue, sorry no") << "Send it to Anna, sorry no, wait, Ben." << "Send it to Ben.";
}

void TestSelfCorrection::everyCueDecidedOnTheCurrentText() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  const QString cleaned = RuleCleaner::clean(input, {}, ContextProfile::generic);
  QCOMPARE(cleaned, expected);
  // The doubled cue keeps every word before "John" and ends with the last name.
  if (input.contains(QLatin1String("no, no"))) {
    QVERIFY(cleaned.startsWith(QLatin1String("Send it to John")));
    QVERIFY(cleaned.endsWith(QLatin1String("Mike.")));
  }
}

void TestSelfCorrection::leadingHesitationChangesNothing_data() {
  QTest::addColumn<ContextProfile>("profile");
  QTest::addColumn<QString>("dictation");
  QTest::addColumn<QString>("ending");  // empty when the dictation's cues need not all resolve
  for (const ContextProfile p : {ContextProfile::generic, ContextProfile::email, ContextProfile::code}) {
    for (const QString& e : workedExamples()) QTest::addRow("%s: %s", qPrintable(toRaw(p)), qPrintable(e)) << p << e << QString();
  }
  for (const auto& d : generatedDictations())
    QTest::addRow("generated: %s", qPrintable(d.text)) << ContextProfile::generic << d.text << d.ending;
}

void TestSelfCorrection::leadingHesitationChangesNothing() {
  QFETCH(ContextProfile, profile);
  QFETCH(QString, dictation);
  QFETCH(QString, ending);
  const QString plain = RuleCleaner::clean(dictation, {}, profile);
  for (const char* filler : {"um ", "uh ", "Um, "}) {
    const QString hesitant = RuleCleaner::clean(QLatin1String(filler) + dictation, {}, profile);
    QCOMPARE(lowerFirst(hesitant), lowerFirst(plain));
  }
  if (!ending.isEmpty()) {
    QVERIFY2(!anyCue().contains(plain), qPrintable(plain));
    QVERIFY2(plain.endsWith(ending, Qt::CaseInsensitive), qPrintable(plain));
  }
}

// A hesitation right before a cue, with the commas the recogniser writes around it.
void TestSelfCorrection::hesitationBeforeACue_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("uh before no") << "Send it to John, uh, no, Mike." << "Send it to Mike.";
  QTest::newRow("um before actually, no") << "I think we should, um, actually, no, let us wait."
                                          << "I think we should, let us wait.";
  QTest::newRow("let's restarts") << "Book a table, sorry, let's book two." << "Let's book two.";
  QTest::newRow("two hesitations before the cue") << "Send it to John, uh, um, no, Mike." << "Send it to Mike.";
  QTest::newRow("hesitation before a cue after a full stop") << "Send it to John. Uh, actually Mike." << "Send it to Mike.";
  QTest::newRow("hesitation before an unresolved cue") << "Send it, um, scratch that." << "Send it, scratch that.";
  QTest::newRow("comma only after the hesitation") << "I said uh, no to that." << "I said no to that.";
  QTest::newRow("not plain text") << "Send it to José, uh, no, Mike." << "Send it to Mike.";
}

void TestSelfCorrection::hesitationBeforeACue() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::clean(input, {}, ContextProfile::generic), expected);
}

// Any hesitation spoken right before a cue leaves the correction as it is without it: before
// each cue on its own and before all of them at once, in the forms recognisers write.
void TestSelfCorrection::hesitationBeforeACueChangesNothing_data() {
  QTest::addColumn<ContextProfile>("profile");
  QTest::addColumn<QString>("dictation");
  for (const ContextProfile p : {ContextProfile::generic, ContextProfile::email, ContextProfile::code}) {
    for (const QString& e : workedExamples()) QTest::addRow("%s: %s", qPrintable(toRaw(p)), qPrintable(e)) << p << e;
  }
  for (const auto& d : generatedDictations())
    QTest::addRow("generated: %s", qPrintable(d.text)) << ContextProfile::generic << d.text;
}

void TestSelfCorrection::hesitationBeforeACueChangesNothing() {
  QFETCH(ContextProfile, profile);
  QFETCH(QString, dictation);
  const QString plain = RuleCleaner::clean(dictation, {}, profile);
  const QList<RuleCleaner::TextRange> cues = RuleCleaner::detail::findCuesWithPattern(dictation);
  QVERIFY(!cues.isEmpty());
  auto inserted = [&dictation, &cues](const QString& filler, qsizetype only) {
    QString text = dictation;
    for (qsizetype i = cues.size() - 1; i >= 0; --i) {
      if (only < 0 || only == i) text.insert(cues[i].start, filler);
    }
    return text;
  };
  for (const char* form : {"uh, ", "um, ", "um "}) {
    for (qsizetype only = -1; only < cues.size(); ++only) {
      const QString hesitant = inserted(QLatin1String(form), only);
      QVERIFY2(RuleCleaner::clean(hesitant, {}, profile) == plain,
               qPrintable(hesitant + QStringLiteral(" gives ") + RuleCleaner::clean(hesitant, {}, profile)));
    }
  }
}

QTEST_GUILESS_MAIN(TestSelfCorrection)
#include "tst_selfcorrection.moc"
