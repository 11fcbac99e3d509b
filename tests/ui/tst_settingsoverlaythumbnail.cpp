// The settings window's overlay miniature: where its parts lie for each style and width, and
// which of its colours follow the colour scheme.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QtTest>

#include "ui/kit/SettingsTheme.h"
#include "ui/settings/SettingsOverlayThumbnail.h"

Q_DECLARE_METATYPE(OverlayStyle)

namespace {

QPalette schemePalette(bool dark) {
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(245, 245, 247));
  palette.setColor(QPalette::WindowText, dark ? QColor(236, 236, 238) : QColor(16, 16, 16));
  palette.setColor(QPalette::Text, dark ? QColor(236, 236, 238) : QColor(16, 16, 16));
  return palette;
}

QImage render(SettingsOverlayThumbnail& thumbnail) {
  return thumbnail.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TestSettingsOverlayThumbnail : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void geometry_data();
  void geometry();
  void colours();
  void screenshots();
};

void TestSettingsOverlayThumbnail::geometry_data() {
  QTest::addColumn<OverlayStyle>("style");
  QTest::addColumn<int>("width");
  QTest::addColumn<QList<qreal>>("bars");
  const QList<qreal> sample{4, 8, 12, 7, 10, 5};
  // 310: a tile of the output pane; 180: narrower than the card's text.
  QTest::newRow("capsule, tile width") << OverlayStyle::capsule << 310 << sample;
  QTest::newRow("capsule, narrow") << OverlayStyle::capsule << 180 << sample;
  QTest::newRow("card, tile width") << OverlayStyle::card << 310 << QList<qreal>{};
  QTest::newRow("card, narrow") << OverlayStyle::card << 180 << QList<qreal>{};
}

void TestSettingsOverlayThumbnail::geometry() {
  QFETCH(OverlayStyle, style);
  QFETCH(int, width);
  QFETCH(QList<qreal>, bars);
  SettingsOverlayThumbnail thumbnail(style);
  thumbnail.resize(width, 200);
  thumbnail.show();
  QVERIFY(QTest::qWaitForWindowExposed(&thumbnail));
  QCOMPARE(thumbnail.height(), 92);
  QCOMPARE(thumbnail.width(), width);

  const QRectF surface = thumbnail.surfaceRect();
  QCOMPARE(surface.center().y(), 46.0);
  const QList<QRectF> rects = thumbnail.barRects();
  QList<qreal> heights;
  for (const QRectF& bar : rects) heights.append(bar.height());
  QCOMPARE(heights, bars);
  if (style == OverlayStyle::capsule) {
    QCOMPARE(surface.height(), 24.0);
    QCOMPARE(surface.center().x(), width / 2.0);
    // Six bars 2 wide, 1.5 apart, left to right, 10 in from the capsule's left end, each
    // centred on the capsule's middle.
    QCOMPARE(rects.first().left(), surface.left() + 10);
    for (qsizetype i = 0; i < rects.size(); ++i) {
      QCOMPARE(rects[i].width(), 2.0);
      QCOMPARE(rects[i].center().y(), surface.center().y());
      if (i > 0) QCOMPARE(rects[i].left(), rects[i - 1].right() + 1.5);
    }
  } else {
    QCOMPARE(surface.left(), 18.0);
    QCOMPARE(surface.right(), width - 18.0);
    QVERIFY(surface.height() > 20 && surface.height() < 92);
  }
}

void TestSettingsOverlayThumbnail::colours() {
  // The backdrop and the card are the same in both schemes; the capsule's bars are the accent
  // of the scheme drawn in.
  QImage card[2];
  for (const bool dark : {false, true}) {
    SettingsOverlayThumbnail capsule(OverlayStyle::capsule);
    SettingsOverlayThumbnail cardThumbnail(OverlayStyle::card);
    for (SettingsOverlayThumbnail* t : {&capsule, &cardThumbnail}) {
      t->setPalette(schemePalette(dark));
      t->resize(310, 92);
    }
    const QImage image = render(capsule);
    const QColor accent = SettingsTheme::color(SettingsColor::accent, dark);
    for (const QRectF& bar : capsule.barRects()) {
      const QPoint middle(int(bar.center().x()), int(bar.center().y()));
      QCOMPARE(image.pixelColor(middle).rgb(), accent.rgb());
    }
    // Above the tallest bar lies the capsule's own fill, not the accent.
    const QRectF tallest = capsule.barRects().at(2);
    QVERIFY(image.pixelColor(int(tallest.center().x()), int(tallest.top()) - 2).rgb() != accent.rgb());
    // The backdrop's gradient runs from the top-left corner to the bottom-right one.
    const QColor topLeft = image.pixelColor(6, 46);
    const QColor bottomRight = image.pixelColor(303, 46);
    QVERIFY(topLeft.blueF() > bottomRight.blueF());
    // Inside its rounded corners, where the window shows through.
    card[dark] = render(cardThumbnail).copy(QRect(0, 0, 310, 92).adjusted(10, 0, -10, 0));
  }
  QCOMPARE(card[1], card[0]);
}

void TestSettingsOverlayThumbnail::screenshots() {
  const QString dir = QStringLiteral(LORVANE_BINARY_DIR "/screenshots/settings");
  QVERIFY(QDir().mkpath(dir));
  for (const bool dark : {false, true}) {
    for (const OverlayStyle style : allOverlayStyles) {
      SettingsOverlayThumbnail thumbnail(style);
      thumbnail.setPalette(schemePalette(dark));
      thumbnail.resize(310, 92);
      const QString name = QStringLiteral("/thumbnail-%1-%2.png")
                               .arg(toRaw(style), dark ? QStringLiteral("dark") : QStringLiteral("light"));
      QVERIFY(thumbnail.grab().save(dir + name));
    }
  }
}

QTEST_MAIN(TestSettingsOverlayThumbnail)
#include "tst_settingsoverlaythumbnail.moc"
