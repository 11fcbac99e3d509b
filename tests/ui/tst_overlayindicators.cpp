#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "ui/kit/SettingsTheme.h"
#include "ui/overlay/OverlayIndicators.h"
#include "ui/overlay/OverlaySurface.h"

using namespace std::chrono_literals;

namespace {

const Scheduler::TimePoint t0 = Scheduler::TimePoint{} + 100h;

QImage canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QRect drawnBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

QPalette lightPalette() {
  QPalette p;
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::WindowText, Qt::black);
  return p;
}

RunningApplication appWithPng(const QColor& colour) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  RunningApplication app;
  app.pid = 11;
  app.localizedName = QStringLiteral("Painter");
  app.icon.window = std::make_shared<LazyImage>([png] { return png; });
  return app;
}

}  // namespace

class TestOverlayIndicators : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void tileLetter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::newRow("lower-case s") << "safari" << "S";
    QTest::newRow("no app") << "Frontmost app" << "F";
    QTest::newRow("empty name") << "" << "";
    QTest::newRow("a whole grapheme") << QStringLiteral("e\u0301clair") << QStringLiteral("E\u0301");
    QTest::newRow("full case mapping") << QStringLiteral("\u00dfoft") << "SS";
  }

  void tileLetter() {
    QFETCH(QString, name);
    QTEST(TargetAppIcon::tileLetter(name), "letter");
  }

  // The ring is drawn inside the icon's square: switching it on changes the edge's colour,
  // never the icon's extent or its middle.
  void errorRingKeepsTheSize() {
    TargetAppIcon icon;
    icon.setApp(std::nullopt, 18, 1);
    QVERIFY(!icon.hasIcon());
    auto draw = [&icon](bool error) {
      QImage image = canvas(24, 24);
      QPainter painter(&image);
      icon.paint(painter, QRectF(3, 3, 18, 18), QStringLiteral("Frontmost app"), error, lightPalette());
      return image;
    };
    const QImage plain = draw(false);
    const QImage ringed = draw(true);
    QCOMPARE(drawnBounds(ringed), drawnBounds(plain));
    QCOMPARE(drawnBounds(plain), QRect(3, 3, 18, 18));
    const QColor edge = ringed.pixelColor(12, 3);
    QVERIFY2(edge.red() > 150 && edge.green() < 120, qPrintable(edge.name()));
    QVERIFY(plain.pixelColor(12, 3).red() < 150);
  }

  void iconFromThePng() {
    TargetAppIcon icon;
    icon.setApp(appWithPng(QColor(0, 200, 0)), 18, 2);
    QVERIFY(icon.hasIcon());
    QImage image = canvas(18, 18);
    QPainter painter(&image);
    icon.paint(painter, QRectF(0, 0, 18, 18), QStringLiteral("Painter"), false, lightPalette());
    painter.end();
    QCOMPARE(image.pixelColor(9, 9), QColor(0, 200, 0));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);  // the corners are rounded off
  }

  void pulse() {
    PulseDot dot;
    dot.setActive(false, t0);
    QCOMPARE(dot.progress(t0 + 700ms), 0.0);
    dot.setActive(true, t0 + 1s);
    QCOMPARE(dot.progress(t0 + 1s), 0.0);
    const qreal early = dot.progress(t0 + 1s + 300ms);
    const qreal late = dot.progress(t0 + 1s + 1200ms);
    QVERIFY(early > 0.2 && early < late && late < 1);
    // It repeats without reversing: each period starts from the dot's size again.
    QVERIFY(dot.progress(t0 + 2500ms + 10ms) < 0.05);
    QCOMPARE(PulseDot::ringScale(0), 1.0);
    QCOMPARE(PulseDot::ringScale(1), 2.0);
    QCOMPARE(PulseDot::ringOpacity(0), 0.85);
    QCOMPARE(PulseDot::ringOpacity(1), 0.0);
    // Setting the same value again does not restart it; switching off rests the ring.
    dot.setActive(true, t0 + 2s);
    QCOMPARE(dot.progress(t0 + 1s + 300ms), early);
    dot.setActive(false, t0 + 3s);
    QCOMPARE(dot.progress(t0 + 3s + 400ms), 0.0);
  }

  void caret_data() {
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<bool>("on");
    QTest::addColumn<qint64>("untilFlip");
    QTest::newRow("reference date") << qint64(0) << true << qint64(530);
    QTest::newRow("end of the first step") << qint64(529) << true << qint64(1);
    QTest::newRow("second step") << qint64(530) << false << qint64(530);
    QTest::newRow("end of the second step") << qint64(1059) << false << qint64(1);
    QTest::newRow("third step") << qint64(1060) << true << qint64(530);
    QTest::newRow("late 2026") << qint64(819936000000) << ((819936000000 / 530) % 2 == 0)
                               << qint64(530 - 819936000000 % 530);
  }

  void caret() {
    QFETCH(qint64, milliseconds);
    QTEST(Caret::isOn(milliseconds), "on");
    QTEST(Caret::untilNextFlip(milliseconds), "untilFlip");
  }

  // Carets read one clock: made at different moments, they blink together.
  void caretsBlinkInStep() {
    const ReferenceClock clock(t0);
    const ReferenceClock copy = clock;
    for (auto t = t0; t < t0 + 3s; t += 37ms)
      QCOMPARE(Caret::isOn(copy.millisecondsSinceReference(t)), Caret::isOn(clock.millisecondsSinceReference(t)));
    // The clock counts from 1 January 2001: its reading now lies in this century's third decade.
    const qint64 now = clock.millisecondsSinceReference(t0);
    QVERIFY(now > qint64(20) * 365 * 86400 * 1000 && now < qint64(40) * 365 * 86400 * 1000);
    QCOMPARE(clock.millisecondsSinceReference(t0 + 530ms) - now, qint64(530));
  }

  void entrance() {
    OverlaySurface surface;
    surface.setRestartToken(t0, t0);
    OverlaySurface::Entrance start = surface.entranceAt(t0, true);
    QCOMPARE(start.opacity, 0.0);
    QCOMPARE(start.scale, 0.985);
    QCOMPARE(start.offsetY, 5.0);
    const OverlaySurface::Entrance mid = surface.entranceAt(t0 + 150ms, true);
    QVERIFY(mid.opacity > 0.3 && mid.offsetY < 4);
    QVERIFY(surface.isAnimating(t0 + 500ms, true));
    const OverlaySurface::Entrance settled = surface.entranceAt(t0 + 1s, true);
    QCOMPARE(settled.opacity, 1.0);
    QCOMPARE(settled.scale, 1.0);
    QCOMPARE(settled.offsetY, 0.0);
    QVERIFY(!surface.isAnimating(t0 + 1s, true));
    QVERIFY(std::abs(OverlaySurface::spring(0.6) - 1) < 0.01);

    // Without a compositor there is no entrance at all.
    QCOMPARE(surface.entranceAt(t0, false).opacity, 1.0);
    QVERIFY(!surface.isAnimating(t0, false));

    // The same token again does nothing; a new start (or none) replays it.
    surface.setRestartToken(t0, t0 + 2s);
    QVERIFY(!surface.isAnimating(t0 + 2s, true));
    surface.setRestartToken(std::nullopt, t0 + 3s);
    QCOMPARE(surface.entranceAt(t0 + 3s, true).opacity, 0.0);
  }

  // The shadow is built once per surface size and scale and handed out again after that.
  void shadowCache() {
    const QImage& a = OverlaySurface::shadow(QSizeF(380, 54), 27, 1);
    const QImage& b = OverlaySurface::shadow(QSizeF(380, 54), 27, 1);
    QCOMPARE(&a, &b);
    const QImage& doubled = OverlaySurface::shadow(QSizeF(380, 54), 27, 2);
    QVERIFY(&doubled != &a);
    QCOMPARE(doubled.size(), a.size() * 2);
    // Darkest under the surface's middle (at most 0.34 black), fading to nothing at the rim.
    const int centre = qAlpha(a.pixel(a.width() / 2, a.height() / 2));
    QVERIFY2(centre > 70 && centre <= 87, qPrintable(QString::number(centre)));
    QCOMPARE(qAlpha(a.pixel(0, 0)), 0);
  }
};

QTEST_MAIN(TestOverlayIndicators)
#include "tst_overlayindicators.moc"
