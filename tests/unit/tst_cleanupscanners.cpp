// The cleanup skips patterns that cannot match and scans plain text by hand; the results must
// be those of the patterns themselves. Generated dictations are cleaned both ways.
#include <QRandomGenerator>
#include <QTest>

#include "core/pipeline/Characters.h"
#include "core/pipeline/Cleanup.h"
#include "core/platform/Text.h"

Q_DECLARE_METATYPE(ContextProfile)

namespace {

QStringList generated(quint32 seed, int count) {
  static const QStringList vocabulary{
      "um", "Um", "UH", "uh", "umm", "Er", "hmm", "ah", "eh", "erm", "euh", "umbrella", "like", "you know", "no", "No",
      "NO", "nobody", "actually", "Actually no", "wait", "wait, I mean", "I mean", "i meant", "scratch that",
      "no, scratch that", "sorry", "sorry no", "make that", "no wait", "no actually", "the", "a", "dot", "DOT", "slash",
      "Slash", "underscore", "arrow", "dash dash", "double-dash", "hyphen dash", "at", "example", "com", "src", "app",
      "main.ts", "x.y", "./run", "-v", "file_name", "new", "line", "newline", "new line", "paragraph", "break",
      "new paragraph", "bullet", "bullet point", "next", "open paren", "close paren", "open curly brace", "brace",
      "equals", "triple equals", "not equals", "git", "Git", "npm", "cd", "..", "...", "5", "6", "pm", "baje", "I",
      "we", "it's", "let's", "John", "Mike", "to", "for", "send", "call", "meet", "bob", "do", "kar", "pipe",
      "double pipe", "dollar sign", "backslash", "semicolon", "colon", "question mark", "=", "==", "&&", "(", ")",
      "[", "]", "me", "email", "café", "—", "–", "東京", "えーと"};
  static const QStringList separators{" ", " ", " ", "  ", ", ", " , ", ",", ". ", "! ", "? ", " - ", "/", ";", ": ", "\t", "\n", ",,"};
  QRandomGenerator random(seed);
  QStringList out;
  for (int i = 0; i < count; ++i) {
    const int words = 1 + int(random.bounded(24));
    QString text;
    if (random.bounded(4) == 0) text += separators[random.bounded(separators.size())];
    for (int w = 0; w < words; ++w) {
      if (w > 0) text += separators[random.bounded(separators.size())];
      text += vocabulary[random.bounded(vocabulary.size())];
    }
    if (random.bounded(2) == 0) text += QStringLiteral(".,!? ").at(random.bounded(5));
    out.append(text);
  }
  return out;
}

}  // namespace

class TestCleanupScanners : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void scannersMatchThePatterns();
  void cleanMatchesThePatterns_data();
  void cleanMatchesThePatterns();
  void plainText();
  void endCharactersAreGraphemeClusters();
};

void TestCleanupScanners::scannersMatchThePatterns() {
  using namespace RuleCleaner::detail;
  for (const QString& raw : generated(7, 4000)) {
    for (const QString& text : {raw, RuleCleaner::collapse(raw)}) {
      const QList<RuleCleaner::TextRange> fast = findCues(text);
      const QList<RuleCleaner::TextRange> slow = findCuesWithPattern(text);
      QCOMPARE(fast.size(), slow.size());
      for (qsizetype i = 0; i < fast.size(); ++i) {
        QCOMPARE(fast[i].start, slow[i].start);
        QCOMPARE(fast[i].length, slow[i].length);
      }
      QCOMPARE(removeFillerWords(text), removeFillerWordsWithPattern(text));
      QCOMPARE(joinerPass(text), joinerPassWithPattern(text));
    }
  }
}

void TestCleanupScanners::cleanMatchesThePatterns_data() {
  QTest::addColumn<ContextProfile>("profile");
  for (const ContextProfile p : allContextProfiles()) QTest::newRow(qPrintable(toRaw(p))) << p;
}

void TestCleanupScanners::cleanMatchesThePatterns() {
  QFETCH(ContextProfile, profile);
  const QList<WordReplacement> replacements{WordReplacement::make(QStringLiteral("bob"), QStringLiteral("Bob")),
                                            WordReplacement::make(QStringLiteral("new york"), QStringLiteral("NYC"))};
  const QStringList texts = generated(11 + quint32(profile), 1500);
  for (const QString& text : texts) {
    const QString fast = RuleCleaner::clean(text, replacements, profile);
    const QString off = RuleCleaner::applySpokenFormatting(RuleCleaner::applyReplacements(text, replacements), profile);
    RuleCleaner::detail::PatternsOnly patternsOnly;
    QCOMPARE(fast, RuleCleaner::clean(text, replacements, profile));
    QCOMPARE(off, RuleCleaner::applySpokenFormatting(RuleCleaner::applyReplacements(text, replacements), profile));
  }
}

void TestCleanupScanners::plainText() {
  using RuleCleaner::detail::isPlain;
  QVERIFY(isPlain(QStringLiteral("Send it to John, no, Mike.")));
  QVERIFY(isPlain(QString()));
  QVERIFY(!isPlain(QStringLiteral("a\tb")));
  QVERIFY(!isPlain(QStringLiteral("café")));
  // Letters whose case folding is ASCII must take the pattern: "ſ" folds to "s", "K" (Kelvin) to "k".
  QVERIFY(!isPlain(QStringLiteral("ſlash")));
  QCOMPARE(RuleCleaner::spokenPunctuation(QStringLiteral("a \u017Flash b"), ContextProfile::generic),
           RuleCleaner::detail::joinerPassWithPattern(QStringLiteral("a \u017Flash b")));
}

// The ends of a text are read with an ASCII fast path; they must be whole grapheme clusters.
void TestCleanupScanners::endCharactersAreGraphemeClusters() {
  const QStringList pieces{"a", ".", " ", ",", "\r\n", "\r", "\n", "e\u0301", "\u0600", "1", "\U0001F1E9\U0001F1EA",
                           "\U0001F469\u200D\U0001F4BB", "\u0915\u094D\u0937", "\u3002", "\u2026", "\u00DF", "Z"};
  QRandomGenerator random(3);
  for (int i = 0; i < 3000; ++i) {
    QString text;
    const int n = 1 + int(random.bounded(5));
    for (int k = 0; k < n; ++k) text += pieces[random.bounded(pieces.size())];
    const QStringList clusters = Text::graphemes(text);
    QCOMPARE(Characters::first(text), clusters.first());
    QCOMPARE(Characters::last(text), clusters.last());
  }
  QCOMPARE(Characters::first(QString()), QString());
  QCOMPARE(Characters::last(QString()), QString());
}

QTEST_GUILESS_MAIN(TestCleanupScanners)
#include "tst_cleanupscanners.moc"
