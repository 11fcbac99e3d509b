// The kind of application is detected for real windows: the X11 workspace reads the window's
// class and title, the identity table names the application, and the detector picks the
// profile — in browsers from the title.
#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <cstring>

#include "core/pipeline/ContextProfile.h"
#include "linux/X11Workspace.h"
#include "support/ProbeWindow.h"
#include "support/TestSupport.h"

Q_DECLARE_METATYPE(ContextProfile)

class TestContextDetection : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void realWindows_data();
  void realWindows();
};

void TestContextDetection::realWindows_data() {
  QTest::addColumn<QString>("program");  // "xterm", or empty for a Qt probe window
  QTest::addColumn<QString>("wmInstance");
  QTest::addColumn<QString>("wmClass");
  QTest::addColumn<QString>("title");
  QTest::addColumn<ContextProfile>("expected");
  using P = ContextProfile;
  QTest::newRow("VS Code") << "" << "code" << "Code" << "main.cpp - lorvane - Visual Studio Code" << P::code;
  QTest::newRow("Firefox on Gmail") << "" << "Navigator" << "firefox"
                                    << QString::fromUtf8("Inbox (3) - anna@example.com - Gmail — Mozilla Firefox")
                                    << P::email;
  QTest::newRow("Chrome on Google Docs") << "" << "google-chrome" << "Google-chrome"
                                         << "Trip plan - Google Docs - Google Chrome" << P::document;
  QTest::newRow("Firefox on an article") << "" << "Navigator" << "firefox"
                                         << QString::fromUtf8("Moon — Wikipedia — Mozilla Firefox") << P::generic;
  QTest::newRow("Slack") << "" << "slack" << "Slack" << "general | Team - Slack" << P::chat;
  QTest::newRow("gedit, a Linux editor") << "" << "gedit" << "Gedit" << "notes.txt - gedit" << P::document;
  QTest::newRow("an unknown program") << "" << "lorvane-probe" << "LorvaneProbe" << "probe" << P::generic;
  QTest::newRow("xterm") << "xterm" << "" << "XTerm" << "bash" << P::terminal;
}

void TestContextDetection::realWindows() {
  QFETCH(QString, program);
  QFETCH(QString, wmInstance);
  QFETCH(QString, wmClass);
  QFETCH(QString, title);
  QFETCH(ContextProfile, expected);

  X11Workspace workspace;
  ProbeWindow::Probe probe;
  if (!program.isEmpty()) {
    probe.process = std::make_unique<QProcess>();
    probe.process->start(program, {QStringLiteral("-class"), wmClass, QStringLiteral("-title"), title});
    QVERIFY(probe.process->waitForStarted());
  } else {
    probe = ProbeWindow::start(wmInstance, wmClass, title);
    QVERIFY(probe.window != 0);
  }
  auto cleanup = qScopeGuard([&] { ProbeWindow::stop(probe); });

  std::optional<RunningApplication> app;
  QVERIFY(TestSupport::waitUntil([&] {
    app = workspace.frontmostApplication();
    return app && app->pid == probe.pid();
  }, 15000));
  QCOMPARE(ContextDetector::detect(workspace, app), expected);
}

int main(int argc, char** argv) {
  if (ProbeWindow::isProbeCommand(argc, argv)) return ProbeWindow::run(argc, argv);
  QApplication app(argc, argv);
  TestContextDetection test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_contextdetection.moc"
