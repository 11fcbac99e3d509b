// The tray icon on any panel: the idle mark's colour against what the panel tells about itself,
// the icon handed to the tray (a mask, named for the hosts that tint it), the app asking the
// panel each time it draws the icon, and pictures of the icon on light and dark panels.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QtTest>

#include "shell/LorvaneApp.h"
#include "shell/LorvaneAppTrayIcon.h"
#include "support/ModelFixture.h"
#include "support/WidgetQuery.h"

namespace {

const QColor lightInk(0xF5, 0xF5, 0xF7);
const QColor darkInk(0x1D, 0x1D, 0x1F);
const QColor lightPanel(0xF0, 0xF0, 0xF0);
const QColor darkPanel(0x20, 0x21, 0x24);
const QColor lightThemeText(0x1D, 0x1D, 0x1F);
const QColor darkThemeText(0xEE, 0xEE, 0xF0);

using Color = std::optional<QColor>;

using WidgetQuery::inkOf;

QString screenshotPath(const QString& name) {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/tray");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

}  // namespace

class TestTrayIcon : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void idleColor_data() {
    QTest::addColumn<Color>("foreground");
    QTest::addColumn<Color>("background");
    QTest::addColumn<QColor>("paletteText");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("light theme, dark panel") << Color() << Color(darkPanel) << lightThemeText << lightInk;
    QTest::newRow("dark theme, light panel") << Color() << Color(lightPanel) << darkThemeText << darkInk;
    QTest::newRow("light theme, light panel") << Color() << Color(lightPanel) << lightThemeText << lightThemeText;
    QTest::newRow("dark theme, dark panel") << Color() << Color(darkPanel) << darkThemeText << darkThemeText;
    // Grey text on a grey panel of nearly the same shade: black reads better than white there.
    QTest::newRow("mid-grey panel") << Color() << Color(QColor(0x80, 0x80, 0x80)) << QColor(0x7F, 0x7F, 0x7F)
                                    << darkInk;
    QTest::newRow("published colour wins") << Color(QColor(0xC0, 0xFF, 0xEE)) << Color(lightPanel) << lightThemeText
                                           << QColor(0xC0, 0xFF, 0xEE);
    QTest::newRow("published colour, no background") << Color(QColor(0x10, 0x20, 0x30)) << Color() << darkThemeText
                                                     << QColor(0x10, 0x20, 0x30);
    QTest::newRow("nothing known") << Color() << Color() << darkThemeText << darkThemeText;
  }

  void idleColor() {
    QFETCH(Color, foreground);
    QFETCH(Color, background);
    QFETCH(QColor, paletteText);
    QFETCH(QColor, expected);
    const QColor ink = LorvaneTrayIcon::idleColor(TrayPanel{foreground, background}, paletteText);
    QCOMPARE(ink.rgb(), expected.rgb());
    // Whatever the panel publishes is its own business; a colour of ours stands out from the ground.
    if (background && !foreground) QVERIFY(LorvaneTrayIcon::contrast(ink, *background) >= 3.0);
  }

  void contrastRatio_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(0x33, 0x66, 0x99) << QColor(0x33, 0x66, 0x99) << 1.0;
    // WCAG's reference value for #777777 on white.
    QTest::newRow("grey on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
  }

  void contrastRatio() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(qAbs(LorvaneTrayIcon::contrast(a, b) - ratio) < 0.01, qPrintable(QString::number(LorvaneTrayIcon::contrast(a, b))));
    QCOMPARE(LorvaneTrayIcon::contrast(a, b), LorvaneTrayIcon::contrast(b, a));
  }

  void icon_data() {
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("themeHasSymbolic");
    QTest::addColumn<bool>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("ink");
    QTest::newRow("idle, installed") << false << true << true << "lorvane-symbolic" << lightInk;
    QTest::newRow("idle, not installed") << false << false << true << "" << lightInk;
    QTest::newRow("recording, installed") << true << true << false << "" << LorvaneTrayIcon::recordingRed;
    QTest::newRow("recording, not installed") << true << false << false << "" << LorvaneTrayIcon::recordingRed;
  }

  // The idle icon is a mask and, where the theme has it, names the one-colour mark, which a
  // status-notifier host then draws in the panel's colour; red is never handed over to be tinted.
  void icon() {
    QFETCH(bool, recording);
    QFETCH(bool, themeHasSymbolic);
    QFETCH(bool, mask);
    QFETCH(QString, name);
    QFETCH(QColor, ink);
    const QIcon icon = LorvaneTrayIcon::icon(recording, TrayPanel{{}, darkPanel}, lightThemeText, themeHasSymbolic);
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.isMask(), mask);
    QCOMPARE(icon.name(), name);
    QCOMPARE(inkOf(icon).rgb(), ink.rgb());
    // Each scale of the mark is there for the tray to pick from, named or not.
    for (const qreal scale : {1.0, 2.0, 3.0}) {
      const QPixmap pixmap = icon.pixmap(QSize(30, 20), scale);
      QCOMPARE(pixmap.size(), QSize(30, 20) * scale);
    }
  }

  // The app asks the panel whenever it draws the icon: at launch, when a dictation starts and
  // ends, and when the panel's watch says the tray took the icon in.
  void appAsksThePanel() {
    ModelFixture fixture;
    fixture.defaults->setBool(QStringLiteral("onboardingCompleted"), true);
    TrayPanel panel{{}, darkPanel};
    int asked = 0;
    LorvaneAppOptions options;
    options.trayAvailable = [] { return true; };
    options.quit = [] {};
    options.trayPanel = [&] {
      ++asked;
      return panel;
    };
    std::function<void()> panelChanged;
    options.watchTrayPanel = [&](std::function<void()> changed) { panelChanged = std::move(changed); };
    QPalette light = QApplication::palette();
    light.setColor(QPalette::WindowText, lightThemeText);
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(light);
    {
      LorvaneApp app(fixture.platform(), std::move(options));
      app.launch();
      QVERIFY(asked > 0);
      QCOMPARE(inkOf(app.trayIcon()->icon()).rgb(), lightInk.rgb());
      app.model().setIsRecording(true);
      QCOMPARE(inkOf(app.trayIcon()->icon()).rgb(), LorvaneTrayIcon::recordingRed.rgb());
      panel = TrayPanel{{}, lightPanel};
      app.model().setIsRecording(false);
      QCOMPARE(inkOf(app.trayIcon()->icon()).rgb(), lightThemeText.rgb());
      // A tray that publishes its icon colour takes the icon in.
      panel = TrayPanel{QColor(0xC0, 0xFF, 0xEE), lightPanel};
      QVERIFY(panelChanged);
      panelChanged();
      QCOMPARE(inkOf(app.trayIcon()->icon()).rgb(), QColor(0xC0, 0xFF, 0xEE).rgb());
    }
    // The app is gone: a late call from the watch draws nothing and does not crash.
    panelChanged();
    QApplication::setPalette(saved);
  }

  // The icon at its tray size on a strip of panel, at 2x, for each theme on each panel.
  void pictures() {
    struct Case {
      const char* file;
      QColor panel;
      QColor text;
    };
    for (const Case& c : {Case{"light-panel-light-theme.png", lightPanel, lightThemeText},
                          Case{"dark-panel-light-theme.png", darkPanel, lightThemeText},
                          Case{"dark-panel-dark-theme.png", darkPanel, darkThemeText},
                          Case{"light-panel-dark-theme.png", lightPanel, darkThemeText}}) {
      const QIcon idle = LorvaneTrayIcon::icon(false, TrayPanel{{}, c.panel}, c.text, false);
      const QIcon recording = LorvaneTrayIcon::icon(true, TrayPanel{{}, c.panel}, c.text, false);
      const qreal scale = 2.0;
      QImage strip(QSize(120, 28) * scale, QImage::Format_ARGB32);
      strip.setDevicePixelRatio(scale);
      strip.fill(c.panel);
      {
        QPainter painter(&strip);
        painter.drawPixmap(QPointF(22, 4), idle.pixmap(QSize(30, 20), scale));
        painter.drawPixmap(QPointF(68, 4), recording.pixmap(QSize(30, 20), scale));
      }
      QVERIFY(strip.save(screenshotPath(QString::fromLatin1(c.file))));
      // The mark stands out from the panel under it.
      QVERIFY(LorvaneTrayIcon::contrast(strip.pixelColor(int(37 * scale), int(14 * scale)), c.panel) >= 3.0);
    }
  }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
