// The built app on the test desktop, as a person meets it: its icon sits in the tray host, a
// click on it opens the menu, and "Settings…" maps the "settings" window as the active window
// (and, chosen again, brings that same window back to the front).
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "platform/JsonUserDefaults.h"
#include "support/TestSupport.h"

// The C libraries last: their macros (None, Bool) would clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using TestSupport::waitUntil;

namespace {

constexpr int kTimeoutMs = 20000;

class X11 {
 public:
  X11() : display_(XOpenDisplay(nullptr)) {}
  ~X11() {
    if (display_) XCloseDisplay(display_);
  }
  bool isOpen() const { return display_ != nullptr; }
  Window root() const { return DefaultRootWindow(display_); }

  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  QList<unsigned long> cardinals(Window window, const char* property, Atom type) const {
    QList<unsigned long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, atom(property), 0, 1024, False, type, &actual, &format, &items, &after,
                           &data) == Success &&
        data && format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < items; ++i) values << longs[i];
    }
    if (data) XFree(data);
    return values;
  }
  bool hasProperty(Window window, const char* property) const {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, window, atom(property), 0, 1, False, AnyPropertyType, &actual,
                                          &format, &items, &after, &data) == Success &&
                       actual != 0;
    if (data) XFree(data);
    return found;
  }
  QString name(Window window) const {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &actual,
                           &format, &items, &after, &data) == Success &&
        data && format == 8) {
      text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(items));
    }
    if (data) XFree(data);
    return text;
  }
  qint64 pid(Window window) const {
    const QList<unsigned long> values = cardinals(window, "_NET_WM_PID", XA_CARDINAL);
    return values.isEmpty() ? -1 : qint64(values.first());
  }
  bool viewable(Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
  }
  bool overrideRedirect(Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.override_redirect;
  }
  // The window's rectangle in root coordinates.
  QRect rootGeometry(Window window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
  }
  Window parent(Window window) const {
    Window rootReturn = 0, parentReturn = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, window, &rootReturn, &parentReturn, &children, &count)) return 0;
    if (children) XFree(children);
    return parentReturn;
  }
  // Every window below `from`, depth first.
  QList<Window> tree(Window from) const {
    QList<Window> all;
    Window rootReturn = 0, parentReturn = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, from, &rootReturn, &parentReturn, &children, &count)) return all;
    for (unsigned int i = 0; i < count; ++i) {
      all << children[i];
      all << tree(children[i]);
    }
    if (children) XFree(children);
    return all;
  }
  Window activeWindow() const {
    const QList<unsigned long> values = cardinals(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return values.isEmpty() ? 0 : Window(values.first());
  }
  QList<unsigned long> stacking() const { return cardinals(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW); }
  Window trayOwner() const { return XGetSelectionOwner(display_, atom("_NET_SYSTEM_TRAY_S0")); }

  void click(QPoint at) {
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  void key(const char* keysym) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }
  void sync() const { XSync(display_, False); }
  // Whether another client holds the pointer (an open popup does).
  bool pointerGrabbed() const {
    const int result =
        XGrabPointer(display_, root(), False, 0, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    if (result == GrabSuccess) XUngrabPointer(display_, CurrentTime);
    XSync(display_, False);
    return result == AlreadyGrabbed;
  }

 private:
  Display* display_;
};

}  // namespace

class TestAppTray : public QObject {
  Q_OBJECT

 public:
  TestAppTray() = default;

 private:
  QList<Window> windowsOfApp() const {
    QList<Window> windows;
    for (Window w : x_.tree(x_.root()))
      if (x_.pid(w) == app_.processId()) windows << w;
    return windows;
  }
  // The icon's window: the app's window that carries _XEMBED_INFO.
  Window iconWindow() const {
    for (Window w : windowsOfApp())
      if (x_.hasProperty(w, "_XEMBED_INFO")) return w;
    return 0;
  }
  // The open menu: a mapped override-redirect window of the app's own on the root window (Qt
  // marks it as a normal window, not a popup menu).
  Window openMenu() const {
    for (Window w : windowsOfApp())
      if (w != icon_ && x_.viewable(w) && x_.overrideRedirect(w) && x_.parent(w) == x_.root()) return w;
    return 0;
  }
  // Whether the screen shows something in the window's place: it is mapped before it is drawn.
  bool painted(Window w) const {
    const QRect geometry = x_.rootGeometry(w);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, geometry.x(), geometry.y(), geometry.width(),
                                                                      geometry.height()).toImage();
    for (int y = 0; y < shot.height(); y += 3)
      for (int x = 0; x < shot.width(); x += 3)
        if (qGray(shot.pixel(x, y)) > 128) return true;
    return false;
  }
  // The menu, once it is open and drawn; 0 when it does not come.
  Window waitForMenu() const {
    Window menu = 0;
    waitUntil([&] { return (menu = openMenu()) != 0 && painted(menu); }, kTimeoutMs);
    return openMenu() == menu ? menu : 0;
  }
  QList<Window> settingsWindows() const {
    QList<Window> found;
    for (unsigned long w : x_.cardinals(x_.root(), "_NET_CLIENT_LIST", XA_WINDOW))
      if (x_.pid(w) == app_.processId() && x_.name(w) == QStringLiteral("Lorvane")) found << w;
    return found;
  }
  // Active, and above every other window but the docks (the tray host's strip is one).
  bool isActiveAndOnTop(Window w) const {
    if (x_.activeWindow() != w) return false;
    const Atom dock = x_.atom("_NET_WM_WINDOW_TYPE_DOCK");
    const QList<unsigned long> stack = x_.stacking();
    for (auto it = stack.crbegin(); it != stack.crend(); ++it)
      if (!x_.cardinals(*it, "_NET_WM_WINDOW_TYPE", XA_ATOM).contains(dock)) return *it == w;
    return false;
  }
  // A click on the icon opens the menu; Down, Down, Return choose "Settings…" (the disabled
  // lines are skipped).
  bool chooseSettings() {
    if (!clickIcon()) return false;
    if (!waitForMenu()) return false;
    for (const char* k : {"Down", "Down", "Return"}) x_.key(k);
    return waitUntil([&] { return openMenu() == 0; }, kTimeoutMs);
  }
  // A menu that has just closed may still hold the pointer for a moment; a click then would
  // go to it. The click waits until the pointer is free.
  // Two presses at one spot within the double-click time make a double click, which is not
  // a click: each click lands 8 px from the one before, beyond the double-click distance.
  bool clickIcon() {
    if (!waitUntil([&] { return !x_.pointerGrabbed(); }, kTimeoutMs)) return false;
    clicks_ += 1;
    x_.click(x_.rootGeometry(icon_).center() + QPoint(clicks_ % 2 ? -4 : 4, 0));
    return true;
  }
  X11 x_;
  QTemporaryDir profile_;
  QProcess app_;
  Window icon_ = 0;
  int clicks_ = 0;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(x_.isOpen(), "no X display: run inside scripts/headless-session");
    QVERIFY2(x_.trayOwner() != 0, "no tray host owns _NET_SYSTEM_TRAY_S0");
    QVERIFY(profile_.isValid());
    // A profile that has been through onboarding: the app starts with no window.
    JsonUserDefaults(profile_.path() + QStringLiteral("/config/Lorvane/preferences.json"))
        .setBool(QStringLiteral("onboardingCompleted"), true);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile_.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile_.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app_.setProcessEnvironment(env);
    app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app_.start(QStringLiteral(LORVANE_BINARY_DIR "/src/lorvane"), {});
    QVERIFY2(app_.waitForStarted(10000), qPrintable(app_.errorString()));
  }

  void cleanupTestCase() {
    if (app_.state() == QProcess::NotRunning) return;
    app_.terminate();
    if (!app_.waitForFinished(10000)) {
      app_.kill();
      app_.waitForFinished(5000);
    }
  }

  void iconEmbedsInTheTray() {
    QVERIFY2(waitUntil([&] {
      icon_ = iconWindow();
      return icon_ != 0 && x_.viewable(icon_) && x_.parent(icon_) != x_.root();
    }, kTimeoutMs), "the tray icon never embedded");
    const QRect geometry = x_.rootGeometry(icon_);
    QVERIFY2(geometry.width() > 4 && geometry.height() > 4,
             qPrintable(QStringLiteral("%1x%2").arg(geometry.width()).arg(geometry.height())));
    // The host's strip sits at the top right of the screen; the icon inside it.
    QVERIFY(geometry.top() < 40);
    QVERIFY(settingsWindows().isEmpty());
  }

  void clickOpensTheMenu() {
    QVERIFY(icon_);
    QVERIFY(clickIcon());
    const Window menu = waitForMenu();
    QVERIFY2(menu, "no menu after a click on the icon");
    QVERIFY(x_.overrideRedirect(menu));
    const QRect geometry = x_.rootGeometry(menu);
    QVERIFY(geometry.height() > 100);
    // What a person sees: the top right corner of the screen with the tray and the open menu.
    const QRect corner = geometry.united(x_.rootGeometry(icon_)).adjusted(-40, -4, 40, 8);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0).copy(corner);
    QDir().mkpath(QStringLiteral(LORVANE_BINARY_DIR "/screenshots"));
    shot.save(QStringLiteral(LORVANE_BINARY_DIR "/screenshots/tray-menu-session.png"));
    x_.key("Escape");
    QVERIFY(waitUntil([&] { return openMenu() == 0; }, kTimeoutMs));
  }

  void settingsBecomesTheActiveWindow() {
    QVERIFY(icon_);
    QVERIFY(chooseSettings());
    QVERIFY2(waitUntil([&] { return settingsWindows().size() == 1 && isActiveAndOnTop(settingsWindows().first()); },
                       kTimeoutMs),
             qPrintable(QStringLiteral("the settings window did not come up active: %1 windows, active %2, top %3")
                            .arg(settingsWindows().size())
                            .arg(x_.activeWindow(), 0, 16)
                            .arg(x_.stacking().isEmpty() ? 0 : x_.stacking().last(), 0, 16)));
    const Window settings = settingsWindows().first();
    QVERIFY(x_.viewable(settings));

    // Another window takes the front; "Settings…" again raises the same window, not a second.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.resize(900, 700);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    const Window otherId = Window(other.winId());
    QVERIFY2(waitUntil([&] { return isActiveAndOnTop(otherId); }, kTimeoutMs), "the other window did not come up");

    QVERIFY(chooseSettings());
    QVERIFY2(waitUntil([&] { return isActiveAndOnTop(settings); }, kTimeoutMs),
             "the settings window was not raised again");
    QCOMPARE(settingsWindows().size(), 1);
    QCOMPARE(settingsWindows().first(), settings);
    QCOMPARE(app_.state(), QProcess::Running);
  }
};

QTEST_MAIN(TestAppTray)
#include "tst_apptray.moc"
