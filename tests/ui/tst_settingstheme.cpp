#include <QPainter>
#include <QTest>
#include <QWidget>

#include "ui/kit/SettingsTheme.h"

Q_DECLARE_METATYPE(SettingsColor)

namespace {

QPalette schemePalette(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xf0, 0xf0, 0xf0));
  palette.setColor(QPalette::WindowText, dark ? QColor(0xee, 0xee, 0xee) : QColor(0x10, 0x10, 0x10));
  return palette;
}

QColor rgb(double r, double g, double b, double a = 1) {
  return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

bool near(const QColor& a, const QColor& b) {
  const float tolerance = 0.6f / 255;
  return std::abs(a.redF() - b.redF()) < tolerance && std::abs(a.greenF() - b.greenF()) < tolerance &&
         std::abs(a.blueF() - b.blueF()) < tolerance && std::abs(a.alphaF() - b.alphaF()) < tolerance;
}

// Fills itself with one token, resolved when it paints, and remembers what it drew.
class Swatch : public QWidget {
 public:
  SettingsColor token = SettingsColor::window;
  int paints = 0;
  QColor lastDrawn;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    lastDrawn = SettingsTheme::color(token, this);
    QPainter(this).fillRect(rect(), lastDrawn);
  }
};

}  // namespace

class TestSettingsTheme : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void tokens_data() {
    QTest::addColumn<SettingsColor>("token");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");
    const QColor accentLight = rgb(0.055, 0.561, 0.639);
    const QColor accentDark = rgb(0.361, 0.882, 0.902);
    QTest::newRow("accent") << SettingsColor::accent << accentLight << accentDark;
    QTest::newRow("accentSoft") << SettingsColor::accentSoft << rgb(0.055, 0.561, 0.639, 0.11)
                                << rgb(0.361, 0.882, 0.902, 0.11);
    QTest::newRow("accentRing") << SettingsColor::accentRing << rgb(0.055, 0.561, 0.639, 0.22)
                                << rgb(0.361, 0.882, 0.902, 0.22);
    QTest::newRow("accentFill") << SettingsColor::accentFill << rgb(0.043, 0.498, 0.573) << accentDark;
    QTest::newRow("accentPress") << SettingsColor::accentPress << rgb(0.035, 0.424, 0.490) << rgb(0.271, 0.788, 0.812);
    QTest::newRow("overlayBorder") << SettingsColor::overlayBorder << rgb(1, 1, 1, 0.62) << rgb(1, 1, 1, 0.12);
    QTest::newRow("onAccent") << SettingsColor::onAccent << rgb(1, 1, 1) << rgb(0.020, 0.165, 0.200);
    QTest::newRow("sidebarSelected") << SettingsColor::sidebarSelected << rgb(0.043, 0.498, 0.573)
                                     << rgb(0.047, 0.227, 0.275);
    QTest::newRow("sidebarSelectedText") << SettingsColor::sidebarSelectedText << rgb(1, 1, 1) << rgb(1, 1, 1);
    QTest::newRow("window") << SettingsColor::window << rgb(0.969, 0.973, 0.984) << rgb(0.039, 0.078, 0.106);
    QTest::newRow("sidebar") << SettingsColor::sidebar << rgb(0.957, 0.961, 0.973) << rgb(0.043, 0.094, 0.125);
    QTest::newRow("card") << SettingsColor::card << rgb(1, 1, 1) << rgb(0.071, 0.122, 0.153);
    QTest::newRow("cardMuted") << SettingsColor::cardMuted << rgb(0.969, 0.973, 0.980) << rgb(0.090, 0.149, 0.188);
    QTest::newRow("field") << SettingsColor::field << rgb(1, 1, 1) << rgb(0.047, 0.094, 0.122);
    QTest::newRow("segmentTrack") << SettingsColor::segmentTrack << rgb(0, 0, 0, 0.065) << rgb(1, 1, 1, 0.08);
    QTest::newRow("border") << SettingsColor::border << rgb(0, 0, 0, 0.08) << rgb(1, 1, 1, 0.08);
    QTest::newRow("borderStrong") << SettingsColor::borderStrong << rgb(0, 0, 0, 0.13) << rgb(1, 1, 1, 0.14);
    QTest::newRow("faintText") << SettingsColor::faintText << rgb(0.545, 0.576, 0.631) << rgb(0.475, 0.510, 0.561);
    QTest::newRow("green") << SettingsColor::green << rgb(0.082, 0.612, 0.388) << rgb(0.239, 0.863, 0.580);
    QTest::newRow("amber") << SettingsColor::amber << rgb(0.812, 0.518, 0.063) << rgb(0.878, 0.651, 0.227);
    QTest::newRow("red") << SettingsColor::red << rgb(0.851, 0.275, 0.247) << rgb(1.000, 0.420, 0.384);
    QTest::newRow("blue") << SettingsColor::blue << rgb(0.231, 0.498, 0.965) << rgb(0.420, 0.620, 1.000);
    QTest::newRow("violet") << SettingsColor::violet << rgb(0.545, 0.361, 0.965) << rgb(0.647, 0.494, 0.980);
  }

  // Each token resolves to its light value for a light palette and its dark value for a dark
  // one; the derived tokens follow the accent of the same appearance.
  void tokens() {
    QFETCH(SettingsColor, token);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);
    QVERIFY2(near(SettingsTheme::color(token, schemePalette(false)), light),
             qPrintable(SettingsTheme::color(token, schemePalette(false)).name(QColor::HexArgb)));
    QVERIFY2(near(SettingsTheme::color(token, schemePalette(true)), dark),
             qPrintable(SettingsTheme::color(token, schemePalette(true)).name(QColor::HexArgb)));
  }

  void everyTokenListedInOrder() {
    const auto& tokens = SettingsTheme::allTokens();
    QCOMPARE(int(tokens.size()), 23);
    QCOMPARE(tokens.front(), SettingsColor::accent);
    QCOMPARE(tokens[9], SettingsColor::window);
    QCOMPARE(tokens.back(), SettingsColor::violet);
  }

  void appearanceRule_data() {
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light window, dark text") << QColor(Qt::white) << QColor(Qt::black) << false;
    QTest::newRow("dark window, light text") << QColor(0x1e, 0x1e, 0x1e) << QColor(Qt::white) << true;
    QTest::newRow("mid-grey on slightly lighter text") << QColor(0x60, 0x60, 0x60) << QColor(0x70, 0x70, 0x70) << true;
    // No scheme to tell: the light values.
    QTest::newRow("window equals text") << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << false;
  }

  void appearanceRule() {
    QFETCH(QColor, window);
    QFETCH(QColor, text);
    QFETCH(bool, dark);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    QCOMPARE(SettingsTheme::isDark(palette), dark);
    QCOMPARE(SettingsTheme::color(SettingsColor::accentFill, palette),
             SettingsTheme::color(SettingsColor::accentFill, dark));
  }

  void accentFillMatchesAccentOnlyWhenDark() {
    QCOMPARE(SettingsTheme::color(SettingsColor::accentFill, true), SettingsTheme::color(SettingsColor::accent, true));
    QVERIFY(SettingsTheme::color(SettingsColor::accentFill, false) !=
            SettingsTheme::color(SettingsColor::accent, false));
  }

  void systemColours_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("red");
    QTest::newRow("light") << false << QColor(0xFF, 0x3B, 0x30);
    QTest::newRow("dark") << true << QColor(0xFF, 0x45, 0x3A);
  }

  void systemColours() {
    QFETCH(bool, dark);
    QFETCH(QColor, red);
    const QPalette palette = schemePalette(dark);
    const QColor text = palette.color(QPalette::WindowText);
    QCOMPARE(SettingsTheme::primary(palette), text);
    QCOMPARE(SettingsTheme::secondary(palette).rgb(), text.rgb());
    QVERIFY(qAbs(SettingsTheme::secondary(palette).alphaF() - 0.5) < 0.01);
    QCOMPARE(SettingsTheme::tertiary(palette).rgb(), text.rgb());
    QVERIFY(qAbs(SettingsTheme::tertiary(palette).alphaF() - 0.26) < 0.01);
    QCOMPARE(SettingsTheme::systemRed(palette), red);
  }

  // A widget resolves its tokens when it paints, so a new palette (the desktop switching to
  // dark) repaints it in the dark values with nothing rebuilt.
  void paletteChangeRecolours() {
    Swatch swatch;
    swatch.setPalette(schemePalette(false));
    swatch.resize(40, 40);
    swatch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&swatch));
    QTRY_VERIFY(swatch.paints > 0);
    QVERIFY(near(swatch.lastDrawn, SettingsTheme::color(SettingsColor::window, false)));

    const int before = swatch.paints;
    swatch.setPalette(schemePalette(true));
    QTRY_VERIFY(swatch.paints > before);
    QVERIFY(near(swatch.lastDrawn, SettingsTheme::color(SettingsColor::window, true)));
    const QImage shot = swatch.grab().toImage();
    QVERIFY(near(shot.pixelColor(20, 20), SettingsTheme::color(SettingsColor::window, true)));
  }
};

QTEST_MAIN(TestSettingsTheme)
#include "tst_settingstheme.moc"
