#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QRegularExpression>

#include "core/platform/Identifiers.h"
#include "core/platform/Text.h"

class TestText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void replaceWithTemplate_data();
  void replaceWithTemplate();
  void literalReplacementKeepsDollarAndBackslash();
  void matchesReportGroupsAndUtf16Offsets();
  void graphemes_data();
  void graphemes();
  void boundaryNeverSplitsACharacter();
  void trimming_data();
  void trimming();
  void fullCaseMapping();
  void canonicalEquivalence();
  void patternsAreSharedAcrossThreads();
  void uuidAndTimestampForms();
};

void TestText::replaceWithTemplate_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<unsigned>("options");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("templ");
  QTest::addColumn<QString>("expected");
  QTest::newRow("word boundary, case-insensitive") << R"(\bum\b)" << unsigned(Text::CaseInsensitive) << "Um, I UM think umbrella"
                                                   << "" << ", I  think umbrella";
  QTest::newRow("$1 template") << R"((\w+) slash (\w+))" << 0u << "and slash or" << "$1/$2" << "and/or";
  QTest::newRow("unicode letters") << R"(\p{L}+)" << 0u << "café 42 naïve" << "w" << "w 42 w";
  QTest::newRow("escaped dollar in template") << R"(dollar)" << 0u << "one dollar" << R"(\$)" << "one $";
  QTest::newRow("ICU \\b sees accented words whole") << R"(\bé\b)" << 0u << "é té" << "E" << "E té";
}

void TestText::replaceWithTemplate() {
  QFETCH(QString, pattern);
  QFETCH(unsigned, options);
  QFETCH(QString, input);
  QFETCH(QString, templ);
  QFETCH(QString, expected);
  Text::Regex re(pattern, options);
  QVERIFY2(re.isValid(), qPrintable(re.errorString()));
  QCOMPARE(re.replace(input, templ), expected);
}

void TestText::literalReplacementKeepsDollarAndBackslash() {
  Text::Regex re(QStringLiteral("NAME"));
  QCOMPARE(re.replaceLiteral(QStringLiteral("Hi NAME!"), QStringLiteral("J$1 \\o")), QStringLiteral("Hi J$1 \\o!"));
  QCOMPARE(Text::Regex(Text::escape(QStringLiteral("a.b$c\\d"))).replace(QStringLiteral("xa.b$c\\dy"), QStringLiteral("-")),
           QStringLiteral("x-y"));
}

void TestText::matchesReportGroupsAndUtf16Offsets() {
  Text::Regex re(QStringLiteral("(x)?(b+)"));
  const QString input = QStringLiteral("😀abbb");  // the emoji is two UTF-16 units
  const auto m = re.firstMatch(input);
  QVERIFY(m);
  QCOMPARE(m->start, 3);
  QCOMPARE(m->end, 6);
  QVERIFY(m->captured(1).isNull());
  QCOMPARE(m->capturedStart(1), -1);
  QCOMPARE(m->captured(2), QStringLiteral("bbb"));
  QCOMPARE(Text::Regex(QStringLiteral(",\\s*")).split(QStringLiteral("a, b,,c")),
           (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("c")}));
  QVERIFY(!Text::Regex(QStringLiteral("(unclosed")).isValid());
}

void TestText::graphemes_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("count");
  QTest::newRow("ascii") << "abc" << 3;
  QTest::newRow("combining accent") << QString::fromUtf8("e\u0301") << 1;
  QTest::newRow("flag") << QString::fromUtf8("🇫🇷") << 1;
  QTest::newRow("family emoji") << QString::fromUtf8("👨‍👩‍👧") << 1;
  QTest::newRow("CRLF is one") << "a\r\nb" << 3;
  QTest::newRow("empty") << "" << 0;
}

void TestText::graphemes() {
  QFETCH(QString, text);
  QFETCH(int, count);
  QCOMPARE(Text::graphemeCount(text), count);
  QCOMPARE(Text::graphemes(text).join(QString()), text);
}

void TestText::boundaryNeverSplitsACharacter() {
  const QString text = QStringLiteral("ab") + QString::fromUtf8("👨‍👩‍👧") + QStringLiteral("c");
  QCOMPARE(Text::graphemeBoundaryAtOrBefore(text, 4), 2);
  QCOMPARE(Text::graphemeBoundaryAtOrBefore(text, 100), text.size());
  QCOMPARE(Text::leftGraphemes(text, 3), text.left(text.size() - 1));
  QCOMPARE(Text::leftGraphemes(text, 0), QString());
}

void TestText::trimming_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("spaces and newlines") << " \n\tHi there\r\n " << "Hi there";
  QTest::newRow("no-break and ideographic spaces") << QString::fromUtf8("\u00a0\u3000Hi\u2028") << "Hi";
  QTest::newRow("only white space") << QString::fromUtf8(" \u2029 ") << "";
}

void TestText::trimming() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(Text::trimmed(input), expected);
  QCOMPARE(Text::isBlank(input), expected.isEmpty());
}

void TestText::fullCaseMapping() {
  QCOMPARE(Text::toUpper(QString::fromUtf8("straße")), QStringLiteral("STRASSE"));
  QCOMPARE(Text::toLower(QString::fromUtf8("İ")).size(), 2);  // i + combining dot: full, not simple
}

void TestText::canonicalEquivalence() {
  QVERIFY(Text::canonicallyEqual(QString::fromUtf8("caf\u00e9"), QString::fromUtf8("cafe\u0301")));
  QVERIFY(!Text::canonicallyEqual(QStringLiteral("cafe"), QString::fromUtf8("caf\u00e9")));
  QCOMPARE(Text::nfc(QString::fromUtf8("cafe\u0301")), QString::fromUtf8("caf\u00e9"));
}

void TestText::patternsAreSharedAcrossThreads() {
  QList<QThread*> threads;
  QAtomicInt failures = 0;
  for (int t = 0; t < 8; ++t) {
    threads.append(QThread::create([&failures] {
      for (int i = 0; i < 200; ++i) {
        Text::Regex re(QStringLiteral("\\b(no|actually)\\b"), Text::CaseInsensitive);
        if (re.replace(QStringLiteral("red, NO, blue"), QStringLiteral("|")) != QStringLiteral("red, |, blue")) ++failures;
      }
    }));
    threads.last()->start();
  }
  for (QThread* t : threads) {
    t->wait();
    delete t;
  }
  QCOMPARE(failures.loadRelaxed(), 0);
}

void TestText::uuidAndTimestampForms() {
  const QString uuid = Identifiers::makeUuid();
  QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")).match(uuid).hasMatch());
  const QDateTime t(QDate(2026, 12, 18), QTime(19, 41, 44, 987), QTimeZone(3600));
  QCOMPARE(Identifiers::iso8601(t), QStringLiteral("2026-12-18T18:41:44Z"));
  QCOMPARE(Identifiers::parseIso8601(QStringLiteral("2026-12-18T18:41:44Z"))->toSecsSinceEpoch(),
           QDateTime(QDate(2026, 12, 18), QTime(18, 41, 44), Qt::UTC).toSecsSinceEpoch());
  QVERIFY(Identifiers::parseIso8601(QStringLiteral("2026-12-18T18:41:44.250Z")).has_value());
  QVERIFY(!Identifiers::parseIso8601(QStringLiteral("yesterday")).has_value());
}

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
