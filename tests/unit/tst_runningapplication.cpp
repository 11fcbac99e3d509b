// When two running applications are the same one: the model compares its target with the
// frontmost application and with itself this way.
#include <QtTest>

#include "core/platform/Workspace.h"

class TestRunningApplication : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sameApplication_data() {
    QTest::addColumn<qint64>("pidA");
    QTest::addColumn<quint64>("windowA");
    QTest::addColumn<qint64>("pidB");
    QTest::addColumn<quint64>("windowB");
    QTest::addColumn<bool>("same");
    QTest::newRow("one process, two of its windows") << qint64(100) << quint64(1) << qint64(100) << quint64(2) << true;
    QTest::newRow("two processes") << qint64(100) << quint64(1) << qint64(101) << quint64(1) << false;
    QTest::newRow("process unknown, two windows") << qint64(0) << quint64(1) << qint64(0) << quint64(2) << false;
    QTest::newRow("process unknown, one window") << qint64(0) << quint64(7) << qint64(0) << quint64(7) << true;
  }
  void sameApplication() {
    QFETCH(qint64, pidA);
    QFETCH(quint64, windowA);
    QFETCH(qint64, pidB);
    QFETCH(quint64, windowB);
    QFETCH(bool, same);
    RunningApplication a, b;
    a.pid = pidA;
    a.windowId = windowA;
    a.bundleIdentifier = QStringLiteral("com.example.A");
    b.pid = pidB;
    b.windowId = windowB;
    b.bundleIdentifier = QStringLiteral("com.example.B");  // the identity is the process, not the name
    QCOMPARE(a == b, same);
    QCOMPARE(a != b, !same);
  }
};

QTEST_GUILESS_MAIN(TestRunningApplication)
#include "tst_runningapplication.moc"
