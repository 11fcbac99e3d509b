// Accessibility insertion: the order of its checks, the size limit in user-perceived
// characters, what it writes, and the check that runs after it.
#include <QLoggingCategory>
#include <QMutex>
#include <QtTest>

#include "core/insertion/AXInsertService.h"
#include "core/platform/Platform.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/VirtualScheduler.h"

using namespace std::chrono_literals;

namespace {
struct LogLine {
  QtMsgType type;
  QString category;
  QString text;
};
QMutex logMutex;
QList<LogLine> logLines;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  QMutexLocker lock(&logMutex);
  logLines.append({type, QString::fromUtf8(context.category ? context.category : ""), text});
}
QList<LogLine> insertLines() {
  QMutexLocker lock(&logMutex);
  QList<LogLine> lines;
  for (const LogLine& line : logLines)
    if (line.category == QLatin1String("dev.tembric.lorvane.insert")) lines.append(line);
  return lines;
}
int countStarting(const QStringList& prefixes) {
  int count = 0;
  for (const LogLine& line : insertLines())
    for (const QString& prefix : prefixes)
      if (line.text.startsWith(prefix)) ++count;
  return count;
}
bool logged(const QString& text, QtMsgType type) {
  for (const LogLine& line : insertLines())
    if (line.text == text && line.type == type) return true;
  return false;
}

QString repeated(const QString& grapheme, int count) { return grapheme.repeated(count); }
}  // namespace

class TestAXInsertService : public QObject {
  Q_OBJECT

  std::shared_ptr<FakeAccessibility> accessibility;
  std::shared_ptr<FakeElement> field;
  std::shared_ptr<VirtualScheduler> clock;
  Platform platform;
  int unverifiedCalls = 0;

 private Q_SLOTS:
  void initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.*.debug=true"));
    qInstallMessageHandler(collect);
  }

  void init() {
    accessibility = std::make_shared<FakeAccessibility>();
    field = FakeElement::make(QStringLiteral("Hello "));
    field->rangeValue = TextRange{6, 0};
    accessibility->systemFocus = field;
    clock = std::make_shared<VirtualScheduler>();
    platform = Platform();
    platform.accessibility = accessibility;
    platform.scheduler = clock;
    unverifiedCalls = 0;
    AXInsertService::onUnverifiedInsert = [this] { ++unverifiedCalls; };
    QMutexLocker lock(&logMutex);
    logLines.clear();
  }

  void cleanup() {
    // Every committed insertion leaves exactly one check behind.
    clock->advance(AXInsertService::verificationDelay);
    QCOMPARE(countStarting({QStringLiteral("ax insert: verified"), QStringLiteral("ax insert: unverified"),
                            QStringLiteral("ax insert: value still unchanged")}),
             countStarting({QStringLiteral("ax insert: ok, committed")}));
  }

  void stopsAtTheFirstFailingStep_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("expectedSets");
    QTest::addColumn<QString>("expectedLine");  // empty: no line of the service at all

    QTest::newRow("empty text") << "" << "" << false << 0 << "";
    QTest::newRow("not trusted") << "untrusted" << "hi" << false << 0 << "";
    QTest::newRow("nothing focused") << "no focus" << "hi" << false << 0 << "ax insert: no focused element";
    QTest::newRow("value missing") << "no value" << "hi" << false << 0
                                   << "ax insert: element exposes no readable AXValue";
    QTest::newRow("value too large") << "100001" << "hi" << false << 0 << "ax insert: value too large (100001 chars)";
    QTest::newRow("value at the limit") << "100000" << "hi" << true << 1
                                        << "ax insert: ok, committed (100000 chars before)";
    QTest::newRow("not settable") << "not settable" << "hi" << false << 0
                                  << "ax insert: AXSelectedText not settable (role=AXTextArea)";
    QTest::newRow("settable question failed, no role")
        << "settable failed" << "hi" << false << 0 << "ax insert: AXSelectedText not settable (role=unknown)";
    QTest::newRow("set refused") << "set fails" << "hi" << false << 1 << "ax insert: set failed with AXError -25205";
    QTest::newRow("committed") << "" << "hi" << true << 1 << "ax insert: ok, committed (6 chars before)";
  }
  void stopsAtTheFirstFailingStep() {
    QFETCH(QString, setup);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QFETCH(int, expectedSets);
    QFETCH(QString, expectedLine);

    if (setup == "untrusted") accessibility->trusted = false;
    if (setup == "no focus") accessibility->systemFocus = nullptr;
    if (setup == "no value") field->valueValue.reset();
    // Each "é" is two UTF-16 units (e + combining acute) but one character; each emoji is
    // two units too: the limit counts characters, not units.
    if (setup == "100001") field->valueValue = repeated(QStringLiteral("e\u0301"), 100001);
    if (setup == "100000") field->valueValue = repeated(QStringLiteral("\U0001F600"), 100000);
    if (setup == "not settable") {
      field->roleValue = QStringLiteral("AXTextArea");
      field->settable = false;
    }
    if (setup == "settable failed") {
      field->roleValue.reset();
      field->settable.reset();
    }
    if (setup == "set fails") field->setResult = AccessibilityError::attributeUnsupported;
    field->rangeValue = TextRange{field->valueValue.value_or(QString()).size(), 0};

    QCOMPARE(AXInsertService::insert(platform, text), expected);
    QCOMPARE(field->setCalls.load(), expectedSets);
    if (expectedSets > 0 && expected) QCOMPARE(field->lastSetText, text);
    if (expectedLine.isEmpty()) {
      QVERIFY(insertLines().isEmpty());
    } else {
      const QtMsgType type = expected ? QtInfoMsg : QtDebugMsg;
      QVERIFY2(logged(expectedLine, type), qPrintable(expectedLine));
    }
  }

  void checksTheValueLater_data() {
    QTest::addColumn<QString>("afterwards");
    QTest::addColumn<QString>("expectedLine");
    QTest::addColumn<int>("expectedCallbacks");

    QTest::newRow("value changed") << "changed" << "ax insert: verified (6 -> 8 chars)" << 0;
    QTest::newRow("value unchanged") << "unchanged"
                                     << "ax insert: value still unchanged 0.4s later \u2014 text may not have landed" << 1;
    QTest::newRow("value gone") << "gone" << "ax insert: unverified (value no longer readable)" << 0;
  }
  void checksTheValueLater() {
    QFETCH(QString, afterwards);
    QFETCH(QString, expectedLine);
    QFETCH(int, expectedCallbacks);

    field->setChangesValue = afterwards == "changed";
    QVERIFY(AXInsertService::insert(platform, QStringLiteral("hi")));
    // The answer does not wait for the check, and the check waits for its delay.
    if (afterwards == "gone") field->valueValue.reset();
    clock->advance(AXInsertService::verificationDelay - 1ms);
    QCOMPARE(insertLines().size(), 1);
    QCOMPARE(unverifiedCalls, 0);

    clock->advance(1ms);
    const QtMsgType type = afterwards == "unchanged" ? QtInfoMsg : QtDebugMsg;
    QVERIFY2(logged(expectedLine, type), qPrintable(expectedLine));
    QCOMPARE(unverifiedCalls, expectedCallbacks);
  }

  void eachInsertionIsCheckedAgainstItsOwnValue() {
    // Two insertions in a row: the first changed the field, the second was swallowed.
    QVERIFY(AXInsertService::insert(platform, QStringLiteral("one")));
    field->setChangesValue = false;
    QVERIFY(AXInsertService::insert(platform, QStringLiteral("two")));
    clock->advance(AXInsertService::verificationDelay);
    const QString unchanged = QStringLiteral("ax insert: value still unchanged 0.4s later \u2014 text may not have landed");
    QVERIFY(logged(unchanged, QtInfoMsg));
    QVERIFY(logged("ax insert: verified (6 -> 9 chars)", QtDebugMsg));
    QCOMPARE(unverifiedCalls, 1);
  }

  void noCallbackInstalled() {
    AXInsertService::onUnverifiedInsert = nullptr;
    field->setChangesValue = false;
    QVERIFY(AXInsertService::insert(platform, QStringLiteral("hi")));
    clock->advance(AXInsertService::verificationDelay);
    const QString unchanged = QStringLiteral("ax insert: value still unchanged 0.4s later \u2014 text may not have landed");
    QVERIFY(logged(unchanged, QtInfoMsg));
  }

  void logLinesCarryNoText() {
    field->valueValue = QStringLiteral("private field text");
    field->rangeValue = TextRange{0, 7};
    QVERIFY(AXInsertService::insert(platform, QStringLiteral("secret words")));
    clock->advance(AXInsertService::verificationDelay);
    QCOMPARE(insertLines().size(), 2);
    for (const LogLine& line : insertLines()) {
      QVERIFY(!line.text.contains(QLatin1String("secret")));
      QVERIFY(!line.text.contains(QLatin1String("private")));
    }
  }
};

QTEST_GUILESS_MAIN(TestAXInsertService)
#include "tst_axinsertservice.moc"
