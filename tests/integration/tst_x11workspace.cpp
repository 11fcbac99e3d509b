// The X11 workspace against real windows under the headless desktop: a Qt window of a child
// process and an xterm become frontmost with the right process, identifier, name and title,
// and activation moves the front between them.
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "linux/X11Workspace.h"
#include "support/ProbeWindow.h"
#include "support/TestSupport.h"
// The X headers last: their macros (None, Bool) would clash with Qt's.
#include "support/X11Desktop.h"

using TestSupport::waitUntil;

Q_DECLARE_METATYPE(SettingsPanel)

namespace {

// <test> --relaunch-probe FILE ARGS...: the first instance relaunches itself; the second
// writes the arguments it was started with into FILE.
int relaunchProbe(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("LORVANE_TEST_RELAUNCHED")) {
    qputenv("LORVANE_TEST_RELAUNCHED", QByteArray::number(QCoreApplication::applicationPid()));
    X11Workspace workspace;
    return workspace.launchNewInstance() ? 0 : 1;
  }
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly)) return 1;
  out.write(QCoreApplication::arguments().mid(1).join(QLatin1Char('\n')).toUtf8());
  out.write("\n--from ");
  out.write(qgetenv("LORVANE_TEST_RELAUNCHED"));
  return 0;
}

// <test> --vanished-window-probe: asks about a window that does not exist, in a process without
// Qt's X connection (whose own error handler would hide what Xlib does by default: exit).
int vanishedWindowProbe(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  X11Workspace workspace;
  if (!workspace.isConnected()) return 3;
  RunningApplication gone;
  gone.windowId = 0x7ffffff0;
  const bool none = !workspace.applicationOfWindow(gone.windowId) && workspace.windowTitle(gone).isEmpty() &&
                    !workspace.activate(gone);
  return none ? 0 : 2;
}

QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

// Stands in for the desktop's file manager on the session bus.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList shown;

 public Q_SLOTS:
  Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown += uris;
  }
};

class TestX11Workspace : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void frontmost_data();
  void frontmost();
  void iconIsReadWhenAskedFor();
  void frontmostWindowFrame();
  void activate();
  void isRunning();
  void currentApplication();
  void openSettings_data();
  void openSettings();
  void revealFile();
  void launchNewInstance();

 private:
  std::optional<RunningApplication> waitForFrontmost(qint64 pid);
  std::unique_ptr<X11Workspace> workspace_;
  QString desktopEntry_;
};

void TestX11Workspace::initTestCase() {
  QVERIFY2(qEnvironmentVariableIsSet("LORVANE_SESSION_DIR"), "run inside scripts/headless-session");
  // A desktop entry for the probe window, found by its WM_CLASS as launchers do.
  const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
  QVERIFY(QDir().mkpath(folder));
  desktopEntry_ = folder + QStringLiteral("/lorvane-probe.desktop");
  QFile entry(desktopEntry_);
  QVERIFY(entry.open(QIODevice::WriteOnly));
  entry.write("[Desktop Entry]\nType=Application\nName=Lorvane Probe\nIcon=probe-icon\n"
              "StartupWMClass=LorvaneProbe\nExec=lorvane-probe\n");
  entry.close();
  workspace_ = std::make_unique<X11Workspace>();
  QVERIFY(workspace_->isConnected());
}

void TestX11Workspace::cleanupTestCase() {
  workspace_.reset();
  if (!desktopEntry_.isEmpty()) QFile::remove(desktopEntry_);
}

std::optional<RunningApplication> TestX11Workspace::waitForFrontmost(qint64 pid) {
  std::optional<RunningApplication> app;
  waitUntil([&] {
    app = workspace_->frontmostApplication();
    return app && app->pid == pid;
  }, 15000);
  return app;
}

void TestX11Workspace::frontmost_data() {
  QTest::addColumn<bool>("xterm");
  QTest::addColumn<QString>("wmClass");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("bundleIdentifier");
  QTest::addColumn<QString>("localizedName");
  QTest::addColumn<QString>("themeIcon");
  QTest::addColumn<bool>("windowIcon");
  QTest::addColumn<QString>("bundleURL");
  // UTF-8 in _NET_WM_NAME; a name and icon from the matching desktop entry; its own icon.
  QTest::newRow("Qt window") << false << "LorvaneProbe" << QString::fromUtf8("Probe — naïve ✓") << "linux.lorvaneprobe"
                             << "Lorvane Probe" << "probe-icon" << true << QCoreApplication::applicationDirPath();
  // Latin-1 WM_NAME only; a terminal whatever class it was given; named by the entry of its program.
  QTest::newRow("xterm with a class of its own") << true << "ProbeTerm" << "xterm probe" << "com.apple.Terminal"
                                                 << "XTerm" << "mini.xterm" << false << "/usr/bin";
}

void TestX11Workspace::frontmost() {
  QFETCH(bool, xterm);
  QFETCH(QString, wmClass);
  QFETCH(QString, title);
  QFETCH(QString, bundleIdentifier);
  QFETCH(QString, localizedName);
  QFETCH(QString, themeIcon);
  QFETCH(bool, windowIcon);
  QFETCH(QString, bundleURL);

  ProbeWindow::Probe probe;
  if (xterm) {
    probe.process = std::make_unique<QProcess>();
    probe.process->start(QStringLiteral("xterm"), {QStringLiteral("-class"), wmClass, QStringLiteral("-title"), title});
    QVERIFY(probe.process->waitForStarted());
  } else {
    probe = ProbeWindow::start(QStringLiteral("lorvane-probe"), wmClass, title);
    QVERIFY(probe.window != 0);
  }
  auto cleanup = qScopeGuard([&] { ProbeWindow::stop(probe); });

  const auto app = waitForFrontmost(probe.pid());
  QVERIFY(app);
  QCOMPARE(app->pid, probe.pid());
  if (probe.window) QCOMPARE(app->windowId, probe.window);
  QCOMPARE(app->bundleIdentifier, bundleIdentifier);
  QCOMPARE(app->localizedName, localizedName);
  QCOMPARE(app->icon.themeName, themeIcon);
  QCOMPARE(bool(app->icon.window), windowIcon);
  QCOMPARE(!app->icon.png().isEmpty(), windowIcon);
  if (windowIcon) QVERIFY(!QImage::fromData(app->icon.png(), "PNG").isNull());
  QCOMPARE(app->bundleURL, bundleURL);
  QCOMPARE(workspace_->windowTitle(*app), title);
}

// The icon is read when first asked for, once for every copy of the value; asked for first
// after its workspace has gone, it is empty (and nothing crashes).
void TestX11Workspace::iconIsReadWhenAskedFor() {
  ProbeWindow::Probe probe = ProbeWindow::start(QStringLiteral("lorvane-probe"), QStringLiteral("LorvaneProbe"),
                                                QStringLiteral("icon probe"));
  QVERIFY(probe.window != 0);
  auto cleanup = qScopeGuard([&] { ProbeWindow::stop(probe); });
  auto workspace = std::make_unique<X11Workspace>();
  std::optional<RunningApplication> read, unread;
  QVERIFY(waitUntil([&] {
    read = workspace->frontmostApplication();
    unread = workspace->frontmostApplication();
    return read && read->pid == probe.pid() && unread && unread->pid == probe.pid();
  }, 15000));
  const AppIcon copy = read->icon;
  const QByteArray png = read->icon.png();
  QVERIFY(!QImage::fromData(png, "PNG").isNull());
  workspace.reset();
  QCOMPARE(copy.png(), png);
  QVERIFY(unread->icon.window);
  QCOMPARE(unread->icon.png(), QByteArray());
}

// The frontmost window's frame: the client and the window manager's decorations around it, in
// root coordinates; none once no window is active.
void TestX11Workspace::frontmostWindowFrame() {
  ProbeWindow::Probe probe = ProbeWindow::start(QStringLiteral("lorvane-probe"), QStringLiteral("LorvaneProbe"),
                                                QStringLiteral("frame probe"));
  QVERIFY(probe.window != 0);
  auto cleanup = qScopeGuard([&] { ProbeWindow::stop(probe); });
  QVERIFY(waitForFrontmost(probe.pid()));
  X11Desktop x;
  QVERIFY(x.isOpen());
  Window frameWindow = Window(probe.window);
  while (x.parent(frameWindow) && x.parent(frameWindow) != x.root()) frameWindow = x.parent(frameWindow);
  QRect client, decorated;
  std::optional<QRect> frame;
  // The window manager may still be placing the window: ask until both agree.
  QVERIFY2(waitUntil([&] {
    client = x.rootGeometry(Window(probe.window));
    decorated = x.rootGeometry(frameWindow);
    frame = workspace_->frontmostWindowFrame();
    return frame && frame->contains(client) && *frame == decorated;
  }, 15000),
           qPrintable(QStringLiteral("frame %1,%2 %3x%4, client %5,%6 %7x%8")
                          .arg(frame ? frame->x() : -1).arg(frame ? frame->y() : -1)
                          .arg(frame ? frame->width() : -1).arg(frame ? frame->height() : -1)
                          .arg(client.x()).arg(client.y()).arg(client.width()).arg(client.height())));
  QCOMPARE(client.size(), QSize(320, 200));
  QVERIFY2(frame->top() < client.top(), "no title bar counted");

  ProbeWindow::stop(probe);
  QVERIFY(waitUntil([&] { return !workspace_->frontmostWindowFrame(); }, 15000));
}

void TestX11Workspace::activate() {
  auto qt = ProbeWindow::start(QStringLiteral("lorvane-probe"), QStringLiteral("LorvaneProbe"), QStringLiteral("first"));
  QVERIFY(qt.window != 0);
  auto cleanupQt = qScopeGuard([&] { ProbeWindow::stop(qt); });
  const auto first = waitForFrontmost(qt.pid());
  QVERIFY(first && first->pid == qt.pid());

  ProbeWindow::Probe term;
  term.process = std::make_unique<QProcess>();
  term.process->start(QStringLiteral("xterm"), {QStringLiteral("-title"), QStringLiteral("second")});
  QVERIFY(term.process->waitForStarted());
  auto cleanupTerm = qScopeGuard([&] { ProbeWindow::stop(term); });
  const auto second = waitForFrontmost(term.pid());
  QVERIFY(second && second->pid == term.pid());

  // The first one is behind now: its title still reads from its own window.
  QCOMPARE(workspace_->windowTitle(*first), QStringLiteral("first"));

  QVERIFY(workspace_->activate(*first));
  auto front = waitForFrontmost(qt.pid());
  QVERIFY(front && front->pid == qt.pid());
  QCOMPARE(workspace_->windowTitle(*second), QStringLiteral("second"));

  // Found again by its process when the window it was read from is not given.
  RunningApplication byPid = *second;
  byPid.windowId = 0;
  QVERIFY(workspace_->activate(byPid));
  front = waitForFrontmost(term.pid());
  QVERIFY(front && front->pid == term.pid());

  // An application whose process has ended has no window to bring forward.
  ProbeWindow::stop(qt);
  QVERIFY(!workspace_->activate(*first));
  QCOMPARE(workspace_->windowTitle(*first), QString());
}

void TestX11Workspace::isRunning() {
  auto probe = ProbeWindow::start(QStringLiteral("lorvane-probe"), QStringLiteral("LorvaneProbe"), QStringLiteral("alive"));
  QVERIFY(probe.window != 0);
  auto cleanup = qScopeGuard([&] { ProbeWindow::stop(probe); });
  const auto app = workspace_->applicationOfWindow(probe.window);
  QVERIFY(app);
  QVERIFY(workspace_->isRunning(*app));

  // The same process id read for another program means the application is gone.
  RunningApplication reused = *app;
  reused.bundleURL = QStringLiteral("/opt/some-other-program");
  QVERIFY(!workspace_->isRunning(reused));

  ProbeWindow::stop(probe);
  QVERIFY(!workspace_->isRunning(*app));
  // Its window is gone too: asking about it is no error that ends the process.
  QVERIFY(!workspace_->applicationOfWindow(app->windowId));
  QProcess plain;
  plain.setProcessChannelMode(QProcess::ForwardedChannels);
  plain.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--vanished-window-probe")});
  QVERIFY(plain.waitForFinished(20000));
  QCOMPARE(plain.exitStatus(), QProcess::NormalExit);
  QCOMPARE(plain.exitCode(), 0);
  QVERIFY(!workspace_->isRunning(RunningApplication{}));
}

void TestX11Workspace::currentApplication() {
  const RunningApplication self = workspace_->currentApplication();
  QCOMPARE(self.pid, QCoreApplication::applicationPid());
  QCOMPARE(self.bundleIdentifier, QStringLiteral("dev.tembric.lorvane"));
  QCOMPARE(self.bundleURL, QCoreApplication::applicationDirPath());
  QVERIFY(!self.localizedName.isEmpty());
  QVERIFY(workspace_->isRunning(self));
}

void TestX11Workspace::openSettings_data() {
  QTest::addColumn<QStringList>("installed");
  QTest::addColumn<QString>("desktop");
  QTest::addColumn<SettingsPanel>("panel");
  QTest::addColumn<QString>("started");  // program and arguments; empty: none

  const auto sound = SettingsPanel::sound, keyboard = SettingsPanel::keyboard,
             accessibility = SettingsPanel::accessibility;
  QTest::newRow("GNOME sound") << QStringList{"gnome-control-center"} << "GNOME" << sound
                               << "gnome-control-center sound";
  QTest::newRow("GNOME keyboard") << QStringList{"gnome-control-center"} << "GNOME" << keyboard
                                  << "gnome-control-center keyboard";
  QTest::newRow("GNOME accessibility") << QStringList{"gnome-control-center"} << "GNOME" << accessibility
                                       << "gnome-control-center universal-access";
  QTest::newRow("Plasma's own on KDE, both installed") << QStringList{"gnome-control-center", "systemsettings"}
                                                       << "KDE" << sound << "systemsettings kcm_pulseaudio";
  QTest::newRow("Plasma keyboard") << QStringList{"systemsettings"} << "KDE" << keyboard
                                   << "systemsettings kcm_keyboard";
  QTest::newRow("Plasma accessibility") << QStringList{"systemsettings"} << "KDE" << accessibility
                                        << "systemsettings kcm_access";
  QTest::newRow("Plasma 5 accessibility") << QStringList{"systemsettings5"} << "KDE" << accessibility
                                          << "systemsettings5 kcm_access";
  QTest::newRow("Xfce keyboard") << QStringList{"pavucontrol", "xfce4-keyboard-settings"} << "XFCE" << keyboard
                                 << "xfce4-keyboard-settings";
  QTest::newRow("Xfce accessibility") << QStringList{"pavucontrol", "xfce4-accessibility-settings"} << "XFCE"
                                      << accessibility << "xfce4-accessibility-settings";
  QTest::newRow("any desktop's settings when this one has none")
      << QStringList{"gnome-control-center"} << "" << sound << "gnome-control-center sound";
  QTest::newRow("nothing installed") << QStringList{} << "GNOME" << sound << "";
  QTest::newRow("a volume control has no keyboard panel") << QStringList{"pavucontrol"} << "XFCE" << keyboard << "";
  QTest::newRow("a volume control has no accessibility panel")
      << QStringList{"pavucontrol", "xfce4-keyboard-settings"} << "XFCE" << accessibility << "";
}

void TestX11Workspace::openSettings() {
  QFETCH(QStringList, installed);
  QFETCH(QString, desktop);
  QFETCH(SettingsPanel, panel);
  QFETCH(QString, started);

  QTemporaryDir bin;
  QVERIFY(bin.isValid());
  const QString log = bin.filePath(QStringLiteral("started"));
  for (const QString& program : installed) {
    QFile script(bin.filePath(program));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$(/usr/bin/basename \"$0\") $*\" > '%1.tmp' && /bin/mv '%1.tmp' '%1'\n")
                     .arg(log)
                     .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  const QByteArray oldPath = qgetenv("PATH"), oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
  auto restore = qScopeGuard([&] {
    qputenv("PATH", oldPath);
    qputenv("XDG_CURRENT_DESKTOP", oldDesktop);
  });
  qputenv("PATH", QFile::encodeName(bin.path()));
  qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());

  const bool opened = workspace_->openSettings(panel);
  QCOMPARE(opened, !started.isEmpty());
  if (started.isEmpty()) return;
  QVERIFY(waitUntil([&] { return QFile::exists(log); }, 10000));
  QCOMPARE(readAll(log).trimmed(), started);
}

void TestX11Workspace::revealFile() {
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
  QVERIFY(bus.isConnected());
  FakeFileManager manager;
  QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                             QDBusConnection::ExportScriptableSlots));
  QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  auto cleanup = qScopeGuard([&] {
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
  });

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("capture log #1 – ü.jsonl"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();

  QVERIFY(!workspace_->revealFile(dir.filePath(QStringLiteral("missing.jsonl"))));
  QVERIFY(workspace_->revealFile(path));
  QVERIFY(waitUntil([&] { return !manager.shown.isEmpty(); }));
  // One item, and only the existing file: the missing one was never sent.
  QCOMPARE(manager.shown.size(), 1);
  QCOMPARE(QUrl(manager.shown.first()).toLocalFile(), path);
  QVERIFY(manager.shown.first().contains(QLatin1String("%23")));  // "#" escaped, not a fragment
}

void TestX11Workspace::launchNewInstance() {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("args"));
  QProcess first;
  first.setProcessChannelMode(QProcess::ForwardedChannels);
  const QStringList args{QStringLiteral("--relaunch-probe"), out, QStringLiteral("extra"), QStringLiteral("arg with space")};
  first.start(QCoreApplication::applicationFilePath(), args);
  QVERIFY(first.waitForStarted());
  const qint64 firstPid = first.processId();
  QVERIFY(first.waitForFinished(20000));
  QCOMPARE(first.exitCode(), 0);
  QVERIFY(waitUntil([&] { return readAll(out).contains(QLatin1String("--from ")); }, 20000));
  QCOMPARE(readAll(out), args.join(QLatin1Char('\n')) + QStringLiteral("\n--from ") + QString::number(firstPid));
}

int main(int argc, char** argv) {
  if (ProbeWindow::isProbeCommand(argc, argv)) return ProbeWindow::run(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "--relaunch-probe") == 0) return relaunchProbe(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--vanished-window-probe") == 0) return vanishedWindowProbe(argc, argv);
  QApplication app(argc, argv);
  TestX11Workspace test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_x11workspace.moc"
