// The overlay window on a real X server with a window manager (scripts/headless-session):
// over a focused window it takes neither focus nor clicks, and it stays above a window that
// is mapped after it.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/platform/Scheduler.h"
#include "linux/X11Compositor.h"
#include "linux/X11Workspace.h"
#include "support/ModelFixture.h"
#include "ui/overlay/HUDController.h"
#include "ui/overlay/OverlaySurface.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int timeoutMs = 20000;

// A plain window of a second process that reports its key presses and clicks on stdout:
//   <test> --overlay-probe TITLE X Y W H [dock|white|black]
// As a dock it reserves its height at the bottom of the screen (a strut), as a panel does;
// white or black, it is filled with that colour.
int runProbe(int argc, char** argv) {
  QApplication app(argc, argv);
  class Probe : public QWidget {
   protected:
    void keyPressEvent(QKeyEvent* e) override {
      std::printf("key %s\n", e->text().toUtf8().constData());
      std::fflush(stdout);
    }
    void mousePressEvent(QMouseEvent* e) override {
      const QPoint p = e->globalPosition().toPoint();
      std::printf("click %d %d\n", p.x(), p.y());
      std::fflush(stdout);
    }
  } window;
  const bool dock = argc >= 8 && std::strcmp(argv[7], "dock") == 0;
  if (argc >= 8 && (std::strcmp(argv[7], "white") == 0 || std::strcmp(argv[7], "black") == 0)) {
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, std::strcmp(argv[7], "white") == 0 ? Qt::white : Qt::black);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
  }
  window.setWindowTitle(QString::fromUtf8(argv[2]));
  const QRect geometry(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  window.setGeometry(geometry);
  if (dock) {
    window.setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    window.winId();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 4;
    const long strut[12] = {0, 0, 0, geometry.height(), 0, 0, 0, 0, 0, 0, geometry.left(), geometry.right()};
    XChangeProperty(display, Window(window.winId()), XInternAtom(display, "_NET_WM_STRUT_PARTIAL", 0), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    XChangeProperty(display, Window(window.winId()), XInternAtom(display, "_NET_WM_STRUT", 0), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    XSync(display, 0);
    XCloseDisplay(display);
  }
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 3;
  window.activateWindow();
  std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
  std::fflush(stdout);
  return app.exec();
}

struct Probe {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  QByteArray output;
  quint64 window = 0;

  bool start(const QString& title, const QRect& geometry, const QString& kind = {}) {
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput,
                     [this] { output += process->readAllStandardOutput(); });
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--overlay-probe"), title, QString::number(geometry.x()),
                    QString::number(geometry.y()), QString::number(geometry.width()),
                    QString::number(geometry.height()), kind});
    if (!process->waitForStarted(timeoutMs)) return false;
    if (!QTest::qWaitFor([this] { return output.contains('\n'); }, timeoutMs)) return false;
    const QList<QByteArray> words = output.left(output.indexOf('\n')).split(' ');
    if (words.size() == 2 && words[0] == "ready") window = words[1].toULongLong();
    return window != 0;
  }
  bool saw(const QByteArray& line) {
    return QTest::qWaitFor([&] { return output.contains("\n" + line + "\n"); }, timeoutMs);
  }
  ~Probe() {
    process->terminate();
    if (!process->waitForFinished(5000)) process->kill();
    process->waitForFinished(5000);
  }
};

class X {
 public:
  X() : display_(XOpenDisplay(nullptr)) {}
  ~X() {
    if (display_) XCloseDisplay(display_);
  }
  bool isOpen() const { return display_; }

  bool overrideRedirect(quint64 window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, Window(window), &attributes)) return false;
    return attributes.override_redirect;
  }
  void key(const char* name) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
    XTestFakeKeyEvent(display_, code, 1, 0);
    XTestFakeKeyEvent(display_, code, 0, 0);
    XSync(display_, 0);
  }
  void click(QPoint at) {
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), 0);
    XTestFakeButtonEvent(display_, 1, 1, 0);
    XTestFakeButtonEvent(display_, 1, 0, 0);
    XSync(display_, 0);
  }
  // _NET_WM_WINDOW_OPACITY as the window carries it (0xffffffff is opaque); -1 when it has none.
  qint64 opacity(quint64 window) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    qint64 value = -1;
    if (XGetWindowProperty(display_, Window(window), XInternAtom(display_, "_NET_WM_WINDOW_OPACITY", 0), 0, 1, 0,
                           XA_CARDINAL, &actual, &format, &items, &after, &data) == 0 &&
        data && format == 32 && items == 1)
      value = qint64(*reinterpret_cast<const unsigned long*>(data) & 0xffffffffUL);
    if (data) XFree(data);
    return value;
  }
  bool viewable(quint64 window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, Window(window), &attributes) && attributes.map_state == IsViewable;
  }
  // The child of the root that holds a window (its frame, for a managed one).
  Window topLevelOf(Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    for (;;) {
      if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root) return window;
      window = parent;
    }
  }
  // Position in the root's stacking order, bottom first; -1 when not a child of the root.
  int stackingIndex(Window topLevel) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return -1;
    int index = -1;
    for (unsigned i = 0; i < count; ++i)
      if (children[i] == topLevel) index = int(i);
    if (children) XFree(children);
    return index;
  }

 private:
  Display* display_;
};

}  // namespace

#undef None
#undef Bool
#undef Status
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef Always
#undef Success
#undef Unsorted
#undef GrayScale
#undef CursorShape
#undef FontChange

class TestOverlayWindow : public QObject {
  Q_OBJECT

  struct Session {
    ModelFixture models;
    AppModel& model = models.build();
    QtScheduler scheduler;
    HUDController controller{scheduler, x11CompositorActive};
    X11Workspace workspace;
    X x;

    bool frontmostIs(quint64 window) {
      const auto app = workspace.frontmostApplication();
      return app && app->windowId == window;
    }
    // Shown, faded in, on screen.
    bool showOverlay() {
      model.setOverlayPhase(OverlayPhase::listening);
      model.setRecordingStartedAt(models.scheduler->now());
      controller.show(model);
      return QTest::qWaitFor(
          [this] {
            return controller.panel() && controller.panel()->isVisible() && !controller.isFading() &&
                   controller.panel()->windowHandle() && controller.panel()->windowHandle()->isExposed();
          },
          timeoutMs);
    }
    QPoint surfaceCentre() const { return controller.panel()->geometry().center(); }
  };

 private Q_SLOTS:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X display (scripts/headless-session)");
  }

  // Over a focused window the overlay leaves it active, its keys reach it, and a click at the
  // overlay's middle lands in it.
  void keepsFocusAndLetsClicksThrough() {
    Session s;
    QVERIFY(s.x.isOpen());
    Probe target;
    QVERIFY(target.start(QStringLiteral("Overlay target"), QRect(0, 0, 1280, 760)));
    QVERIFY(QTest::qWaitFor([&] { return s.frontmostIs(target.window); }, timeoutMs));

    QVERIFY(s.showOverlay());
    QVERIFY(s.x.overrideRedirect(s.controller.panel()->winId()));
    QVERIFY(!s.controller.panel()->isActiveWindow());
    QVERIFY(s.frontmostIs(target.window));

    s.x.key("k");
    QVERIFY(target.saw("key k"));
    const QPoint centre = s.surfaceCentre();
    s.x.click(centre);
    QVERIFY2(target.saw(QStringLiteral("click %1 %2").arg(centre.x()).arg(centre.y()).toLatin1()),
             target.output.constData());
    QVERIFY(s.frontmostIs(target.window));
    QVERIFY(s.controller.panel()->isVisible());
  }

  // The surface sits 24 pt above a dock that reserves the bottom of the screen.
  void sitsAboveABottomDock() {
    Session s;
    const QRect before = QGuiApplication::primaryScreen()->availableGeometry();
    Probe dock;
    QVERIFY(dock.start(QStringLiteral("Dock"), QRect(0, before.bottom() + 1 - 48, before.width(), 48),
                           QStringLiteral("dock")));
    QVERIFY2(QTest::qWaitFor(
                 [&] { return QGuiApplication::primaryScreen()->availableGeometry().height() == before.height() - 48; },
                 timeoutMs),
             qPrintable(QStringLiteral("available %1").arg(QGuiApplication::primaryScreen()->availableGeometry().height())));
    QVERIFY(s.showOverlay());
    const QRect panel = s.controller.panel()->frameGeometry();
    QCOMPARE(panel.bottom() + 1, before.bottom() + 1 - 48 - 24);
    QCOMPARE(panel.center().x(), before.center().x());
  }

  // What a compositor is told: the window maps fully transparent, its opacity rises to opaque
  // as it fades in and falls as it fades out, and the window unmaps at the end.
  void opacityFollowsTheFade() {
    Session s;
    QVERIFY(s.x.isOpen());
    constexpr qint64 opaque = 0xffffffff;
    s.model.setOverlayPhase(OverlayPhase::listening);
    s.model.setRecordingStartedAt(s.models.scheduler->now());
    s.controller.show(s.model);
    const quint64 window = s.controller.panel()->winId();
    // No fade step has run yet: those need the event loop.
    QGuiApplication::sync();
    QCOMPARE(s.x.opacity(window), 0);

    QList<qint64> rising;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   rising << s.x.opacity(window);
                   return rising.last() == opaque && s.x.viewable(window) && !s.controller.isFading();
                 },
                 timeoutMs),
             qPrintable(QStringLiteral("opacity %1, viewable %2").arg(rising.last()).arg(s.x.viewable(window))));
    for (qsizetype i = 1; i < rising.size(); ++i)
      QVERIFY2(rising[i] >= rising[i - 1], qPrintable(QStringLiteral("%1 after %2").arg(rising[i]).arg(rising[i - 1])));

    s.controller.hide();
    QList<qint64> falling;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   if (!s.x.viewable(window)) return true;
                   falling << s.x.opacity(window);
                   return false;
                 },
                 timeoutMs),
             "the overlay did not unmap after hide");
    for (qsizetype i = 1; i < falling.size(); ++i)
      QVERIFY2(falling[i] <= falling[i - 1], qPrintable(QStringLiteral("%1 after %2").arg(falling[i]).arg(falling[i - 1])));
    QVERIFY(!s.controller.panel()->isVisible());
    QCOMPARE(s.x.opacity(window), 0);
  }

  // Without a compositor the window is cut to the surface; its edge stands apart from a white
  // window and from a black one below it, and the corners show the window below.
  void edgeOverWhiteAndBlack_data() {
    QTest::addColumn<QString>("colour");
    QTest::newRow("white") << QStringLiteral("white");
    QTest::newRow("black") << QStringLiteral("black");
  }

  void edgeOverWhiteAndBlack() {
    QFETCH(QString, colour);
    if (x11CompositorActive()) QSKIP("a compositor runs on this display");
    Session s;
    Probe backdrop;
    QVERIFY(backdrop.start(QStringLiteral("Backdrop"), QRect(0, 0, 1280, 800), colour));
    QVERIFY(QTest::qWaitFor([&] { return s.frontmostIs(backdrop.window); }, timeoutMs));
    QVERIFY(s.showOverlay());
    QVERIFY(!s.controller.compositing());
    const QColor behind = colour == QLatin1String("white") ? Qt::white : Qt::black;
    const QRect panel = s.controller.panel()->geometry();
    const QRegion edge = OverlaySurface::edgeOf(s.controller.panel()->mask()).translated(panel.topLeft());
    // The screen as the X server has it, once the overlay is drawn there.
    QImage shot;
    QVERIFY(QTest::qWaitFor(
        [&] {
          shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
          return QColor(shot.pixel(edge.boundingRect().center().x(), edge.boundingRect().top())) != behind;
        },
        timeoutMs));
    const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/overlay");
    QDir().mkpath(dir);
    QVERIFY(shot.copy(panel.adjusted(-20, -20, 20, 20)).save(dir + QStringLiteral("/desktop-over-") + colour + QStringLiteral(".png")));
    for (const QRect& rect : edge)
      for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
          QVERIFY2(std::abs(qGray(shot.pixel(x, y)) - qGray(behind.rgb())) >= 20,
                   qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(QColor(shot.pixel(x, y)).name())));
    QCOMPARE(QColor(shot.pixel(panel.topLeft() + QPoint(31, 31))), behind);
  }

  // A window mapped while the overlay is up goes below it.
  void staysAboveLaterWindows() {
    Session s;
    Probe first;
    QVERIFY(first.start(QStringLiteral("First"), QRect(100, 100, 600, 400)));
    QVERIFY(s.showOverlay());
    Probe later;
    QVERIFY(later.start(QStringLiteral("Later"), QRect(0, 300, 1280, 500)));
    QVERIFY(QTest::qWaitFor([&] { return s.frontmostIs(later.window); }, timeoutMs));
    const Window overlay = s.x.topLevelOf(s.controller.panel()->winId());
    const Window laterFrame = s.x.topLevelOf(later.window);
    QVERIFY(overlay && laterFrame);
    QVERIFY2(s.x.stackingIndex(overlay) > s.x.stackingIndex(laterFrame),
             qPrintable(QStringLiteral("overlay %1, later window %2")
                            .arg(s.x.stackingIndex(overlay))
                            .arg(s.x.stackingIndex(laterFrame))));
    // Still click-through: the later window gets the click at the overlay's middle.
    const QPoint centre = s.surfaceCentre();
    s.x.click(centre);
    QVERIFY(later.saw(QStringLiteral("click %1 %2").arg(centre.x()).arg(centre.y()).toLatin1()));
  }
};

int main(int argc, char** argv) {
  if (argc >= 7 && std::strcmp(argv[1], "--overlay-probe") == 0) return runProbe(argc, argv);
  QApplication app(argc, argv);
  TestOverlayWindow test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_overlaywindow.moc"
