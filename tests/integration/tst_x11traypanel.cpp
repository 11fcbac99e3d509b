// What the XEmbed tray's panel tells about itself on a real X server: a window of ours stands in
// for the tray (it owns a selection of the test's own, so the session's tray is left alone),
// painted in a panel colour with a few icons on it, with and without the icon colour that some
// panels publish. The session's own tray is read as well, through a tray icon of the test's.
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#include "linux/X11TrayPanel.h"
#include "support/TestSupport.h"

#include <xcb/xcb.h>

namespace {

constexpr int kTimeoutMs = 10000;
const QByteArray kSelection = "_LORVANE_TEST_TRAY_S0";

using Color = std::optional<QColor>;

xcb_connection_t* connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const QByteArray& name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, uint16_t(name.size()), name.constData()), nullptr);
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return value;
}

void own(xcb_window_t window) {
  xcb_set_selection_owner(connection(), window, atom(kSelection), XCB_CURRENT_TIME);
  xcb_flush(connection());
}

// A strip of panel with icons: a few small squares in loud colours over a third of it at most.
class Strip final : public QWidget {
 public:
  Strip(QColor ground, bool icons) : ground_(ground), icons_(icons) {
    setWindowFlags(Qt::FramelessWindowHint);
    setFixedSize(160, 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ground_);
    if (!icons_) return;
    painter.fillRect(QRect(4, 3, 18, 18), QColor(0xE0, 0x40, 0x40));
    painter.fillRect(QRect(28, 3, 18, 18), QColor(0x30, 0xA0, 0x50));
    painter.fillRect(QRect(52, 3, 18, 18), Qt::white);
  }

 private:
  QColor ground_;
  bool icons_;
};

}  // namespace

class TestX11TrayPanel : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "run inside scripts/headless-session");
  }

  void cleanup() { own(XCB_WINDOW_NONE); }

  void readsTheTray_data() {
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<bool>("icons");
    QTest::addColumn<Color>("published");
    QTest::newRow("light panel") << QColor(0xF0, 0xF0, 0xF0) << false << Color();
    QTest::newRow("dark panel") << QColor(0x20, 0x21, 0x24) << false << Color();
    QTest::newRow("dark panel with icons") << QColor(0x20, 0x21, 0x24) << true << Color();
    QTest::newRow("light panel with icons") << QColor(0xE8, 0xE4, 0xDC) << true << Color();
    QTest::newRow("published colour") << QColor(0x20, 0x21, 0x24) << true << Color(QColor(0xC0, 0xFF, 0xEE));
  }

  void readsTheTray() {
    QFETCH(QColor, ground);
    QFETCH(bool, icons);
    QFETCH(Color, published);
    Strip strip(ground, icons);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    const auto window = xcb_window_t(strip.winId());
    if (published) {
      const QRgba64 c = published->rgba64();
      // Icon, error, warning and success colours, 16 bits a channel.
      const uint32_t values[12] = {c.red(), c.green(), c.blue(), 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0};
      xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, window, atom("_NET_SYSTEM_TRAY_COLORS"),
                          XCB_ATOM_CARDINAL, 32, 12, values);
    }
    own(window);
    TrayPanel panel;
    const bool read = TestSupport::waitUntil([&] {
      panel = x11TrayPanel(kSelection);
      return panel.background && panel.background->rgb() == ground.rgb();
    }, kTimeoutMs);
    QVERIFY2(read, qPrintable(panel.background ? panel.background->name() : QStringLiteral("no background")));
    QCOMPARE(panel.foreground.has_value(), published.has_value());
    if (published) QCOMPARE(panel.foreground->rgb(), published->rgb());
  }

  // A tray that cannot be read says nothing rather than something wrong.
  void nothingToRead() {
    QCOMPARE(x11TrayPanel(kSelection), TrayPanel{});
    QCOMPARE(x11TrayPanel("_LORVANE_NEVER_INTERNED_SELECTION"), TrayPanel{});
    Strip strip(Qt::black, false);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    strip.hide();
    QVERIFY(TestSupport::waitUntil([&] { return !strip.isVisible(); }, kTimeoutMs));
    own(xcb_window_t(strip.winId()));
    QVERIFY(TestSupport::waitUntil([&] { return !x11TrayPanel(kSelection).background; }, kTimeoutMs));
  }

  // The session's tray host owns the real selection with a hidden window and shows its icons
  // in a panel of its own: once a tray icon of ours is in (which the watch is told of), that
  // panel is read, the colour most of the screen's strip around the icon shows.
  void sessionTrayReadsThePanelOfOurIcon() {
    int told = 0;
    x11WatchTrayPanel([&] { ++told; });
    QImage mark(22, 22, QImage::Format_ARGB32);
    mark.fill(QColor(0xE0, 0x40, 0x40));
    QSystemTrayIcon icon(QIcon(QPixmap::fromImage(mark)));
    icon.show();
    QVERIFY2(TestSupport::waitUntil([&] { return told > 0; }, kTimeoutMs), "the tray never took the icon in");
    TrayPanel panel;
    QVERIFY(TestSupport::waitUntil([&] { return (panel = x11TrayPanel()).background.has_value(); }, kTimeoutMs));
    // The strip as the screen shows it: the host sits at the top right.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect strip(screen->geometry().right() - 199, 0, 200, 24);
    const QImage shot = screen->grabWindow(0, strip.x(), strip.y(), strip.width(), strip.height()).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) counts[shot.pixel(x, y) | 0xFF000000u] += 1;
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (it.value() > counts.value(most)) most = it.key();
    QCOMPARE(panel.background->rgb(), most);
    icon.hide();
    x11WatchTrayPanel([] {});
  }
};

QTEST_MAIN(TestX11TrayPanel)
#include "tst_x11traypanel.moc"
