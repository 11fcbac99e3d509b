#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "core/pipeline/Cleanup.h"
#include "core/pipeline/Personalization.h"

using Entries = QList<WordReplacement>;

namespace {
WordReplacement entry(const QString& heard, const QString& replacement) { return WordReplacement::make(heard, replacement); }
}  // namespace

class TestPersonalization : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void applyReplacements_data();
  void applyReplacements();
  void unusableListsLeaveTheTextLetterForLetter_data();
  void unusableListsLeaveTheTextLetterForLetter();
  void usable_data();
  void usable();
  void jsonFormAndKeyOrder();
  void decodingNeedsAllThreeKeys_data();
  void decodingNeedsAllThreeKeys();
  void equalityAndHashCoverEveryField();
  void replacementsRunInsideTheCleanup();
};

void TestPersonalization::applyReplacements_data() {
  QTest::addColumn<Entries>("entries");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("whole word") << Entries{entry("jon", "John")} << "I met jon today" << "I met John today";
  QTest::newRow("a letter follows") << Entries{entry("jon", "John")} << "jonathan" << "jonathan";
  QTest::newRow("a letter precedes") << Entries{entry("cat", "dog")} << "concatenate cat" << "concatenate dog";
  QTest::newRow("digits touch") << Entries{entry("cat", "dog")} << "cat2 2cat cat-2" << "cat2 2cat dog-2";
  QTest::newRow("leading capital carried over") << Entries{entry("jason", "json")} << "Jason file" << "Json file";
  QTest::newRow("the replacement's own capitals stay") << Entries{entry("json", "JSON")} << "json" << "JSON";
  QTest::newRow("matched in any letter case") << Entries{entry("json", "JSON")} << "JsOn and JSON" << "JSON and JSON";
  QTest::newRow("longest heard first at each position")
      << Entries{entry("york", "York"), entry("new york", "NYC")} << "new york and york" << "NYC and York";
  QTest::newRow("later duplicate wins for every match")
      << Entries{entry("jon", "Jonny"), entry("JON", "John")} << "jon and Jon" << "John and John";
  QTest::newRow("surrounding spaces are trimmed") << Entries{entry(" jon ", " John ")} << "hi jon!" << "hi John!";
  QTest::newRow("no chaining, one pass") << Entries{entry("a", "b"), entry("b", "c")} << "a b" << "b c";
  QTest::newRow("dollar template is literal") << Entries{entry("price", "$1")} << "the price" << "the $1";
  QTest::newRow("backslash is literal") << Entries{entry("sep", "\\n")} << "a sep b" << "a \\n b";
  QTest::newRow("pattern characters in heard match literally")
      << Entries{entry("c++", "C plus plus"), entry("a.b", "ab")} << "c++ and axb and a.b" << "C plus plus and axb and ab";
  QTest::newRow("inner white space must be the same")
      << Entries{entry("new york", "NYC")} << "new  york" << "new  york";
  QTest::newRow("unusable entries are skipped, usable ones apply")
      << Entries{entry("  ", "x"), entry("jon", "John")} << "jon" << "John";
  QTest::newRow("capital carried to a non-ASCII replacement") << Entries{entry("ecole", "école")} << "Ecole" << "École";
  QTest::newRow("full upper case of a first letter") << Entries{entry("strasse", "ßtrasse")} << "Strasse" << "SStrasse";
  QTest::newRow("accented heard, non-ASCII boundaries")
      << Entries{entry("café", "coffee")} << "un café, cafés" << "un coffee, cafés";
}

void TestPersonalization::applyReplacements() {
  QFETCH(Entries, entries);
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(RuleCleaner::applyReplacements(input, entries), expected);
}

void TestPersonalization::unusableListsLeaveTheTextLetterForLetter_data() {
  QTest::addColumn<Entries>("entries");
  QTest::newRow("empty list") << Entries{};
  QTest::newRow("blank heard") << Entries{entry(" \n", "John")};
  QTest::newRow("blank replacement") << Entries{entry("jon", "\t")};
}

void TestPersonalization::unusableListsLeaveTheTextLetterForLetter() {
  QFETCH(Entries, entries);
  const QString text = QStringLiteral("  jon\u00a0 met\nJON  ");
  QCOMPARE(RuleCleaner::applyReplacements(text, entries), text);
}

void TestPersonalization::usable_data() {
  QTest::addColumn<QString>("heard");
  QTest::addColumn<QString>("replacement");
  QTest::addColumn<bool>("usable");
  QTest::newRow("both") << "jon" << "John" << true;
  QTest::newRow("padded") << " jon\n" << "\tJohn " << true;
  QTest::newRow("blank heard") << "\n \u2028" << "John" << false;
  QTest::newRow("empty replacement") << "jon" << "" << false;
}

void TestPersonalization::usable() {
  QFETCH(QString, heard);
  QFETCH(QString, replacement);
  QFETCH(bool, usable);
  const WordReplacement r = WordReplacement::make(heard, replacement);
  QCOMPARE(r.isUsable(), usable);
  QCOMPARE(r.heard, heard);  // kept exactly as typed
  QCOMPARE(r.replacement, replacement);
}

void TestPersonalization::jsonFormAndKeyOrder() {
  const WordReplacement r{QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QStringLiteral(" jon \"x\""),
                          QStringLiteral("John\\")};
  QCOMPARE(r.toJson(), QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","heard":" jon \"x\"","replacement":"John\\"})"));
  const QByteArray list = WordReplacement::encodeList({r, r});
  QVERIFY(list.startsWith("[{\"id\""));
  QCOMPARE(WordReplacement::decodeList(list), std::optional<Entries>(Entries{r, r}));
  QCOMPARE(WordReplacement::decodeList("[]"), std::optional<Entries>(Entries{}));
  const WordReplacement fresh = WordReplacement::make(QStringLiteral("a"), QStringLiteral("b"));
  QVERIFY(fresh.id != WordReplacement::make(QStringLiteral("a"), QStringLiteral("b")).id);
  QCOMPARE(WordReplacement::fromJson(QJsonDocument::fromJson(fresh.toJson()).object()), std::optional(fresh));
}

void TestPersonalization::decodingNeedsAllThreeKeys_data() {
  QTest::addColumn<QByteArray>("json");
  QTest::addColumn<bool>("decodes");
  QTest::newRow("complete, extra key ignored")
      << QByteArray(R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","heard":"a","replacement":"b","x":1})") << true;
  QTest::newRow("missing replacement") << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","heard":"a"})") << false;
  QTest::newRow("heard not a string")
      << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","heard":3,"replacement":"b"})") << false;
  QTest::newRow("id not a UUID") << QByteArray(R"({"id":"42","heard":"a","replacement":"b"})") << false;
  QTest::newRow("id with braces") << QByteArray(R"({"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","heard":"a","replacement":"b"})")
                                  << false;
}

void TestPersonalization::decodingNeedsAllThreeKeys() {
  QFETCH(QByteArray, json);
  QFETCH(bool, decodes);
  const std::optional<WordReplacement> r = WordReplacement::fromJson(QJsonDocument::fromJson(json).object());
  QCOMPARE(r.has_value(), decodes);
  if (r) QCOMPARE(r->id, QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  // One bad element fails the whole stored list.
  QCOMPARE(WordReplacement::decodeList("[" + json + "]").has_value(), decodes);
}

void TestPersonalization::equalityAndHashCoverEveryField() {
  const WordReplacement a{QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QStringLiteral("jon"), QStringLiteral("John")};
  WordReplacement b = a;
  QCOMPARE(a, b);
  QCOMPARE(qHash(a), qHash(b));
  b.replacement = QStringLiteral("Jon");
  QVERIFY(a != b);
  b = a;
  b.id = QStringLiteral("00000000-0000-0000-0000-000000000000");
  QVERIFY(a != b);
}

void TestPersonalization::replacementsRunInsideTheCleanup() {
  // Step 5 of the cleanup: after fillers and corrections, before capitals and the final stop.
  const Entries entries{entry("jon", "john")};
  QCOMPARE(RuleCleaner::clean(QStringLiteral("um jon is here."), entries, ContextProfile::generic), QStringLiteral("John is here."));
  QCOMPARE(RuleCleaner::clean(QStringLiteral("send it to bob, no, jon."), entries, ContextProfile::generic),
           QStringLiteral("Send it to john."));
  // With cleanup off only replacements and layout run, on the raw text.
  const QString raw = QStringLiteral("um jon new line  jon");
  const QString off = RuleCleaner::applySpokenFormatting(RuleCleaner::applyReplacements(raw, entries), ContextProfile::generic);
  QCOMPARE(off, QStringLiteral("Um john\nJohn"));
}

QTEST_GUILESS_MAIN(TestPersonalization)
#include "tst_personalization.moc"
