// The built app without an X11 display to talk to: one line on stderr that says why, and
// status 1, where Qt's own platform plugin would abort the process.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A display number with no server behind it: no socket under /tmp/.X11-unix.
QString deadDisplay() {
  for (int n = 77; n < 200; ++n)
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) return QStringLiteral(":%1").arg(n);
  return {};
}

}  // namespace

class TestNoDisplay : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void endsWithOneLine_data() {
    QTest::addColumn<QString>("display");  // empty: unset
    QTest::addColumn<QString>("wayland");  // empty: unset
    QTest::addColumn<bool>("platformSet");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no display") << QString() << QString() << false << "DISPLAY is not set";
    QTest::newRow("only Wayland") << QString() << "wayland-0" << false << "DISPLAY is not set";
    QTest::newRow("xcb chosen, no display") << QString() << QString() << true << "DISPLAY is not set";
    QTest::newRow("dead display") << deadDisplay() << QString() << false << "does not answer";
  }
  void endsWithOneLine() {
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(bool, platformSet);
    QFETCH(QString, reason);

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    if (!wayland.isEmpty()) env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    if (platformSet) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(LORVANE_BINARY_DIR "/src/lorvane"), {});
    QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));
    // Should it run after all, it would never return by itself.
    if (!app.waitForFinished(60000)) {
      app.kill();
      app.waitForFinished(5000);
      QFAIL("the app kept running without a display");
    }
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY2(err.endsWith(QLatin1Char('\n')), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("X11 display")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Xwayland")), qPrintable(err));
    QVERIFY2(err.contains(reason), qPrintable(err));
    if (!display.isEmpty()) QVERIFY2(err.contains(display), qPrintable(err));
    QCOMPARE(app.readAllStandardOutput(), QByteArray());
  }
};

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "tst_nodisplay.moc"
