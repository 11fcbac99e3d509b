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

#include "support/AppProcess.h"
#include "support/TestSupport.h"

// The C libraries last: their macros (None, Bool) would clash with Qt's headers.
#include "support/X11Desktop.h"

using TestSupport::waitUntil;

namespace {

constexpr int kTimeoutMs = 20000;

using X11 = X11Desktop;

}  // namespace

class TestAppTray : public QObject {
  Q_OBJECT

 public:
  TestAppTray() = default;

 private:
  QList<Window> windowsOfApp() const {
    QList<Window> windows;
    for (Window w : x_.tree(x_.root()))
      if (x_.pid(w) == app_.pid()) windows << w;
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
      if (x_.pid(w) == app_.pid() && x_.name(w) == QStringLiteral("Lorvane")) found << w;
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
  AppProcess app_;
  Window icon_ = 0;
  int clicks_ = 0;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(x_.isOpen(), "no X display: run inside scripts/headless-session");
    QVERIFY2(x_.trayOwner() != 0, "no tray host owns _NET_SYSTEM_TRAY_S0");
    QVERIFY(app_.isValid());
    // A profile that has been through onboarding: the app starts with no window.
    app_.writePreferences(ShortcutConfiguration::defaultConfiguration());
    QVERIFY2(app_.start(), qPrintable(app_.logText()));
  }

  void cleanup() {
    if (QTest::currentTestFailed()) qWarning("the app's log:\n%s", qPrintable(app_.logText()));
  }

  void cleanupTestCase() {
    app_.stop();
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
    // A picture of the icon in the strip, once it is drawn (the icon's square is no longer of one colour).
    const QRect strip = geometry.adjusted(-24, -4, 24, 4);
    auto grab = [](const QRect& r) { return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()); };
    QVERIFY(waitUntil([&] {
      const QImage square = grab(geometry).toImage();
      for (int y = 0; y < square.height(); ++y)
        for (int x = 0; x < square.width(); ++x)
          if (square.pixel(x, y) != square.pixel(0, 0)) return true;
      return false;
    }, kTimeoutMs));
    const QPixmap shot = grab(strip);
    QDir().mkpath(QStringLiteral(LORVANE_BINARY_DIR "/screenshots/tray"));
    shot.scaled(shot.size() * 4).save(QStringLiteral(LORVANE_BINARY_DIR "/screenshots/tray/e2e-session-tray.png"));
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
    // The window carries the application's icon, which the task switcher (and the overlay's
    // tile, over our own windows) shows: its 48-pixel entry is the 48-pixel file.
    const QList<unsigned long> icons = x_.cardinals(settings, "_NET_WM_ICON", XA_CARDINAL, 1 << 20);
    const QImage expected = QImage(QStringLiteral(LORVANE_SOURCE_DIR "/resources/icons/lorvane-48.png"))
                                .convertToFormat(QImage::Format_ARGB32);
    bool found = false;
    for (qsizetype at = 0; at + 2 <= icons.size() && !found;) {
      const int width = int(icons[at]), height = int(icons[at + 1]);
      if (width == 48 && height == 48 && at + 2 + 48 * 48 <= icons.size()) {
        found = true;
        for (int i = 0; i < 48 * 48 && found; ++i)
          found = qAlpha(QRgb(icons[at + 2 + i])) == qAlpha(expected.pixel(i % 48, i / 48));
      }
      at += 2 + qsizetype(width) * height;
    }
    QVERIFY2(found, qPrintable(QStringLiteral("_NET_WM_ICON holds %1 values").arg(icons.size())));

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
    QVERIFY(app_.isRunning());
  }
};

QTEST_MAIN(TestAppTray)
#include "tst_apptray.moc"
