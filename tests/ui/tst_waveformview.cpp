#include <QDir>
#include <QTest>
#include <cmath>
#include <limits>

#include "fakes/VirtualScheduler.h"
#include "ui/kit/WaveformView.h"

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(WaveformParams)

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

WaveformParams meter(QList<float> levels, int barCount, bool idle, std::optional<qreal> width, qreal spacing,
                     qreal minHeight) {
  WaveformParams p;
  p.levels = std::move(levels);
  p.barCount = barCount;
  p.idle = idle;
  p.fixedBarWidth = width;
  p.spacing = spacing;
  p.minBarHeight = minHeight;
  return p;
}

bool fuzzy(qreal a, qreal b) { return std::abs(a - b) < 1e-6; }

}  // namespace

class TestWaveformView : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The heights and opacities the meter draws for a history, bar by bar (oldest first).
  void bars_data() {
    QTest::addColumn<WaveformParams>("params");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QList<qreal>>("heights");
    QTest::addColumn<QList<qreal>>("opacities");

    const QList<qreal> rest3(3, 24 * 0.14);
    QTest::newRow("empty history, live") << meter({}, 3, false, 3, 2, 0) << QSizeF(30, 24) << rest3
                                         << QList<qreal>(3, 0.55);
    QTest::newRow("empty history, idle") << meter({}, 3, true, 3, 2, 0) << QSizeF(30, 24) << rest3
                                         << QList<qreal>(3, 0.45);
    QTest::newRow("longer history keeps the newest")
        << meter({0.9f, 0.2f, 0.5f, 1.0f}, 2, false, 3, 2, 0) << QSizeF(30, 10) << QList<qreal>{5, 10}
        << QList<qreal>{0.55 + 0.45 * 0.5, 1.0};
    QTest::newRow("short history fills from the trailing end")
        << meter({0.5f, 0.5f, 1.0f}, 5, false, 3, 2, 0) << QSizeF(40, 10) << QList<qreal>{1.4, 1.4, 5, 5, 10}
        << QList<qreal>{0.55, 0.55, 0.775, 0.775, 1.0};
    QTest::newRow("over-range is full height at full opacity")
        << meter({1.7f}, 1, false, 3, 2, 0) << QSizeF(10, 24) << QList<qreal>{24} << QList<qreal>{1.0};
    QTest::newRow("negative and not-a-number are silence")
        << meter({-0.2f, notANumber}, 2, false, 3, 2, 0) << QSizeF(10, 24) << QList<qreal>{3.36, 3.36}
        << QList<qreal>{0.55, 0.55};
    QTest::newRow("quiet level: rest height, own opacity")
        << meter({0.1f}, 1, false, 3, 2, 0) << QSizeF(10, 20) << QList<qreal>{2.8} << QList<qreal>{0.595};
    QTest::newRow("idle ignores the levels")
        << meter({1.0f, 0.8f}, 2, true, 3, 2, 0) << QSizeF(10, 20) << QList<qreal>{2.8, 2.8}
        << QList<qreal>{0.45, 0.45};
    QTest::newRow("minimum height above the rest fraction")
        << meter({0.0f, 0.3f}, 2, false, 3, 2, 5) << QSizeF(10, 24) << QList<qreal>{5, 7.2}
        << QList<qreal>{0.55, 0.55 + 0.45 * 0.3};
    QTest::newRow("bar count 0 draws one bar") << meter({0.5f}, 0, false, 3, 2, 0) << QSizeF(10, 10)
                                               << QList<qreal>{5} << QList<qreal>{0.775};
  }

  void bars() {
    QFETCH(WaveformParams, params);
    QFETCH(QSizeF, size);
    QFETCH(QList<qreal>, heights);
    QFETCH(QList<qreal>, opacities);
    const QList<WaveformBar> bars = WaveformView::bars(params, size);
    QCOMPARE(bars.size(), heights.size());
    for (qsizetype i = 0; i < bars.size(); ++i) {
      QVERIFY2(std::abs(bars[i].rect.height() - heights[i]) < 1e-4,
               qPrintable(QStringLiteral("bar %1 height %2").arg(i).arg(bars[i].rect.height())));
      QVERIFY2(std::abs(bars[i].opacity - opacities[i]) < 1e-4,
               qPrintable(QStringLiteral("bar %1 opacity %2").arg(i).arg(bars[i].opacity)));
      // Every bar is centred on the midline.
      QVERIFY(fuzzy(bars[i].rect.center().y(), size.height() / 2));
    }
  }

  // Where the group sits: its bar width, the first bar's left edge and the span.
  void layout_data() {
    QTest::addColumn<WaveformParams>("params");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("barWidth");
    QTest::addColumn<qreal>("firstX");
    QTest::addColumn<qreal>("span");
    QTest::newRow("shared width fills the canvas") << meter({}, 10, false, std::nullopt, 2, 0) << 120.0 << 10.2
                                                   << 0.0 << 120.0;
    QTest::newRow("narrow canvas: 1.5 pt bars from the leading edge")
        << meter({}, 10, false, std::nullopt, 2, 0) << 20.0 << 1.5 << 0.0 << 33.0;
    QTest::newRow("capsule meter") << meter({}, 10, false, 2.5, 2, 5) << 44.0 << 2.5 << 0.5 << 43.0;
    QTest::newRow("card meter") << meter({}, 30, false, 3, 2.5, 4) << 332.0 << 3.0 << 84.75 << 162.5;
    QTest::newRow("try-it card runs past its frame") << meter({}, 36, false, std::nullopt, 2, 2.5) << 96.0 << 1.5
                                                     << 0.0 << 124.0;
  }

  void layout() {
    QFETCH(WaveformParams, params);
    QFETCH(qreal, width);
    QFETCH(qreal, barWidth);
    QFETCH(qreal, firstX);
    QFETCH(qreal, span);
    const QList<WaveformBar> bars = WaveformView::bars(params, QSizeF(width, 24));
    QVERIFY(fuzzy(bars.first().rect.width(), barWidth));
    QVERIFY2(fuzzy(bars.first().rect.x(), firstX), qPrintable(QString::number(bars.first().rect.x())));
    QVERIFY(fuzzy(bars.last().rect.right() - bars.first().rect.left(), span));
  }

  // A growing history blends the last layout into the new one over 0.03 s; a full history
  // that scrolls keeps its count and draws each new layout at once.
  void transition() {
    const auto t0 = Scheduler::TimePoint{} + 10s;
    WaveformTransition transition;
    const QSizeF size(10, 10);
    const auto before = WaveformView::bars(meter({0.2f}, 1, false, 3, 2, 0), size);
    const auto after = WaveformView::bars(meter({0.2f, 1.0f}, 1, false, 3, 2, 0), size);
    QCOMPARE(transition.bars(before, 1, t0), before);

    QCOMPARE(transition.bars(after, 2, t0), before);
    QVERIFY(transition.isRunning(t0 + 10ms));
    const auto half = transition.bars(after, 2, t0 + 15ms);
    QVERIFY(fuzzy(half.first().rect.height(), (before.first().rect.height() + after.first().rect.height()) / 2));
    QVERIFY(fuzzy(half.first().opacity, (before.first().opacity + after.first().opacity) / 2));
    QCOMPARE(transition.bars(after, 2, t0 + 30ms), after);
    QVERIFY(!transition.isRunning(t0 + 30ms));

    // Same count, new values: no blending.
    const auto scrolled = WaveformView::bars(meter({1.0f, 0.2f}, 1, false, 3, 2, 0), size);
    QCOMPARE(transition.bars(scrolled, 2, t0 + 40ms), scrolled);
    QVERIFY(!transition.isRunning(t0 + 41ms));
  }

  // One pass paints every bar with its gradient: the tip colour at the top of a full bar, the
  // base colour at its bottom.
  void paintsGradientBars() {
    VirtualScheduler scheduler;
    WaveformView view(nullptr, &scheduler);
    view.resize(20, 40);
    WaveformParams p = meter({1.0f}, 1, false, 8, 2, 0);
    p.tip = SettingsColor::red;
    p.base = SettingsColor::blue;
    view.setParams(p);
    const QImage image = view.grab().toImage();
    const bool dark = SettingsTheme::isDark(view.palette());
    const QColor top = image.pixelColor(10, 3);
    const QColor bottom = image.pixelColor(10, 36);
    const QColor red = SettingsTheme::color(SettingsColor::red, dark);
    const QColor blue = SettingsTheme::color(SettingsColor::blue, dark);
    QVERIFY2(std::abs(top.red() - red.red()) < 30 && std::abs(top.blue() - red.blue()) < 40,
             qPrintable(top.name()));
    QVERIFY2(std::abs(bottom.red() - blue.red()) < 30 && std::abs(bottom.blue() - blue.blue()) < 40,
             qPrintable(bottom.name()));
    QCOMPARE(image.pixelColor(1, 20).alpha(), 0);  // outside the bar: nothing drawn
    QDir().mkpath(QStringLiteral(LORVANE_BINARY_DIR "/tests/ui/screenshots"));
    image.save(QStringLiteral(LORVANE_BINARY_DIR "/tests/ui/screenshots/waveform-gradient.png"));
  }
};

QTEST_MAIN(TestWaveformView)
#include "tst_waveformview.moc"
