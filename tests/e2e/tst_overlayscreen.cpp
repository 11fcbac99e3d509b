// The built app on a desktop of two monitors side by side: its overlay comes up on the monitor
// of the focused window, and on the pointer's monitor when no window has the focus.
//
// The test brings its own display, since the session's has one monitor: an Xvfb of 2560 × 800
// split by XRandR into a left and a right monitor of 1280 × 800 (Qt makes one screen of each),
// with openbox on it. The session's bus and sound server stay the ones the app uses.
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "support/AppProcess.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"
// The X headers last: their macros (None, Bool) would clash with Qt's.
#include "support/X11Desktop.h"
#include "support/XTestInjector.h"

namespace {

constexpr int timeoutMs = 30000;
const QString holdKey = QStringLiteral("Alt_R");
const QRect leftMonitor(0, 0, 1280, 800);
const QRect rightMonitor(1280, 0, 1280, 800);

// A plain window of another process at a given place: <test> --probe TITLE X Y W H. It says
// "ready <window id>" once it is shown.
int runProbe(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QString::fromUtf8(argv[2]));
  window.setGeometry(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 3;
  window.activateWindow();
  std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
  std::fflush(stdout);
  return app.exec();
}

// The display of two monitors, and the window manager on it; both end with this object.
class TwoMonitorDisplay {
 public:
  // Starts Xvfb and sets DISPLAY to it; false (with the reason on stderr) when it cannot.
  bool start() {
    // -noreset: the monitors are the server's state, which a reset (when the last client
    // leaves) would drop.
    if (!xvfb_.spawn({QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("2560x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                      QStringLiteral("+extension"), QStringLiteral("XInputExtension"), QStringLiteral("+extension"),
                      QStringLiteral("XTEST")},
                     true)) {
      std::fprintf(stderr, "cannot start Xvfb\n");
      return false;
    }
    if (!xvfb_.waitForDisplay(timeoutMs)) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return false;
    }
    qputenv("DISPLAY", xvfb_.display());
    return run({QStringLiteral("--setmonitor"), QStringLiteral("Left"), QStringLiteral("1280/338x800/211+0+0"),
                QStringLiteral("screen")}) &&
           run({QStringLiteral("--setmonitor"), QStringLiteral("Right"), QStringLiteral("1280/338x800/211+1280+0"),
                QStringLiteral("none")});
  }

  // Starts openbox (without a window manager there is no active window) and a tray host
  // (without a tray the app opens its settings window, which would take the focus).
  bool startDesktop(const X11Desktop& x) {
    if (!startHelper(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}) ||
        !TestSupport::waitUntil(
            [&] { return !x.cardinals(x.root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).isEmpty(); }, timeoutMs))
      return false;
    return startHelper(QStringLiteral("trayer"), PrivateDisplay::trayerArguments({QStringLiteral("false")})) &&
           TestSupport::waitUntil([&] { return x.trayOwner() != 0; }, timeoutMs);
  }

  ~TwoMonitorDisplay() {
    for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it) {
      (*it)->terminate();
      if (!(*it)->waitForFinished(5000)) (*it)->kill();
      (*it)->waitForFinished(5000);
    }
  }

 private:
  bool run(const QStringList& arguments) {
    QProcess xrandr;
    xrandr.setProcessChannelMode(QProcess::ForwardedChannels);
    xrandr.start(QStringLiteral("xrandr"), arguments);
    return xrandr.waitForFinished(timeoutMs) && xrandr.exitStatus() == QProcess::NormalExit && xrandr.exitCode() == 0;
  }

  bool startHelper(const QString& program, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments);
    const bool started = process->waitForStarted(timeoutMs);
    helpers_.push_back(std::move(process));
    return started;
  }

  PrivateDisplay::XvfbServer xvfb_;
  std::vector<std::unique_ptr<QProcess>> helpers_;
};

struct Probe {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  QByteArray output;
  quint64 window = 0;

  bool start(const QString& title, const QRect& geometry) {
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput,
                     [this] { output += process->readAllStandardOutput(); });
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--probe"), title, QString::number(geometry.x()), QString::number(geometry.y()),
                    QString::number(geometry.width()), QString::number(geometry.height())});
    if (!process->waitForStarted(timeoutMs)) return false;
    if (!QTest::qWaitFor([this] { return output.contains('\n'); }, timeoutMs)) return false;
    const QList<QByteArray> words = output.left(output.indexOf('\n')).split(' ');
    if (words.size() == 2 && words[0] == "ready") window = words[1].toULongLong();
    return window != 0;
  }
  ~Probe() {
    process->terminate();
    if (!process->waitForFinished(5000)) process->kill();
    process->waitForFinished(5000);
  }
};

}  // namespace

class TestOverlayScreen : public QObject {
  Q_OBJECT

  X11Desktop x_;
  XTestInjector keys_;
  std::unique_ptr<AppProcess> app_;

  void movePointer(QPoint to) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XTestFakeMotionEvent(display, -1, to.x(), to.y(), 0);
    XSync(display, 0);
    XCloseDisplay(display);
  }

  // Holds the shortcut until the overlay is on screen, reads where it is, lets go, and waits
  // until it has gone again; an empty rectangle when it never came.
  QRect overlayWhileHolding() {
    const auto gone = [&] { return x_.overrideRedirectWindows(app_->pid()).isEmpty(); };
    // The last dictation's overlay must not be taken for this one's.
    if (!TestSupport::waitUntil(gone, timeoutMs)) return {};
    const qsizetype from = app_->lineCount();
    QRect shown;
    if (!keys_.press(holdKey)) return {};
    TestSupport::waitUntil(
        [&] {
          const QList<Window> overlays = x_.overrideRedirectWindows(app_->pid());
          if (!overlays.isEmpty()) shown = x_.rootGeometry(overlays.first());
          return !shown.isEmpty();
        },
        timeoutMs);
    keys_.release(holdKey);
    if (!app_->waitForLog(QStringLiteral("dictation start (hold)"), timeoutMs, from)) return {};
    TestSupport::waitUntil(gone, timeoutMs);
    return shown;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(x_.isOpen() && keys_.isOpen(), "no display of two monitors");
    QCOMPARE(QGuiApplication::screens().size(), 2);
    app_ = std::make_unique<AppProcess>();
    app_->writePreferences();
    QVERIFY2(app_->start(), qPrintable(app_->logText()));
  }

  void cleanup() {
    if (QTest::currentTestFailed() && app_) qWarning("the app's log:\n%s", qPrintable(app_->logText()));
  }

  void cleanupTestCase() {
    if (app_) app_->stop();
  }

  // The pointer is kept on the other monitor: the window decides.
  void onTheFocusedWindowsMonitor_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("monitor");
    QTest::newRow("window on the right monitor") << QRect(1280 + 240, 120, 800, 500) << QPoint(300, 300)
                                                 << rightMonitor;
    QTest::newRow("window on the left monitor") << QRect(240, 120, 800, 500) << QPoint(1280 + 300, 300)
                                                << leftMonitor;
  }

  void onTheFocusedWindowsMonitor() {
    QFETCH(QRect, window);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, monitor);
    Probe probe;
    QVERIFY(probe.start(QStringLiteral("Focused"), window));
    QVERIFY(TestSupport::waitUntil([&] { return x_.activeWindow() == Window(probe.window); }, timeoutMs));
    movePointer(pointer);
    const QRect overlay = overlayWhileHolding();
    QVERIFY2(!overlay.isEmpty(), "no overlay");
    QVERIFY2(monitor.contains(overlay), qPrintable(QStringLiteral("overlay at %1,%2 %3x%4")
                                                       .arg(overlay.x())
                                                       .arg(overlay.y())
                                                       .arg(overlay.width())
                                                       .arg(overlay.height())));
    // At the bottom centre of that monitor.
    QCOMPARE(overlay.center().x(), monitor.center().x());
  }

  // No window has the focus: the overlay follows the pointer.
  void onThePointersMonitorWithoutAWindow_data() {
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("monitor");
    QTest::newRow("pointer on the right") << QPoint(1280 + 600, 400) << rightMonitor;
    QTest::newRow("pointer on the left") << QPoint(600, 400) << leftMonitor;
  }

  void onThePointersMonitorWithoutAWindow() {
    QFETCH(QPoint, pointer);
    QFETCH(QRect, monitor);
    // openbox then names a window of its own, never mapped, or none.
    QVERIFY(TestSupport::waitUntil([&] { return !x_.viewable(x_.activeWindow()); }, timeoutMs));
    movePointer(pointer);
    const QRect overlay = overlayWhileHolding();
    QVERIFY2(!overlay.isEmpty(), "no overlay");
    QVERIFY2(monitor.contains(overlay), qPrintable(QStringLiteral("overlay at %1,%2").arg(overlay.x()).arg(overlay.y())));
  }
};

int main(int argc, char** argv) {
  if (argc >= 7 && std::strcmp(argv[1], "--probe") == 0) return runProbe(argc, argv);
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    std::fprintf(stderr, "run inside scripts/headless-session\n");
    return 1;
  }
  TwoMonitorDisplay display;
  if (!display.start()) return 1;
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  X11Desktop desktop;
  if (!desktop.isOpen() || !display.startDesktop(desktop)) {
    std::fprintf(stderr, "no window manager or tray on the test display\n");
    return 1;
  }
  TestOverlayScreen test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_overlayscreen.moc"
