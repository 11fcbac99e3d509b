// The brand mark: which bitmaps of the mark make it up, the sizes it is handed out at, and the
// tint it is drawn with.
#include <QBuffer>
#include <QPainter>
#include <QtTest>

#include "ui/kit/BrandMark.h"

namespace {

// A PNG of `pixels` with an opaque bar in its middle third and transparency elsewhere.
QByteArray png(QSize pixels) {
  QImage image(pixels, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter(&image).fillRect(QRect(pixels.width() / 3, 0, pixels.width() / 3, pixels.height()), Qt::black);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data;
}

// A lookup that finds exactly the given names, each a PNG of the size its scale asks for.
// "garbage" in the set makes every found name's data undecodable.
BrandMark::Lookup lookupOf(const QStringList& present, bool garbage = false) {
  return [present, garbage](const QString& name) -> std::optional<QByteArray> {
    if (!present.contains(name)) return std::nullopt;
    if (garbage) return QByteArray("not a picture");
    const int scale = name.endsWith(QLatin1String("@3x")) ? 3 : name.endsWith(QLatin1String("@2x")) ? 2 : 1;
    return png(QSize(30 * scale, 20 * scale));
  };
}

QList<QSize> sortedSizes(const QIcon& icon) {
  QList<QSize> sizes = icon.availableSizes();
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  return sizes;
}

}  // namespace

class TestBrandMark : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void templateHoldsTheBitmapsFound_data() {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("garbage");
    QTest::addColumn<QList<QSize>>("pixelSizes");
    const QString one = QStringLiteral("MenuBarIcon"), two = QStringLiteral("MenuBarIcon@2x"),
                  three = QStringLiteral("MenuBarIcon@3x");
    QTest::newRow("all three") << QStringList{one, two, three} << false
                               << QList<QSize>{{30, 20}, {60, 40}, {90, 60}};
    QTest::newRow("only 2x") << QStringList{two} << false << QList<QSize>{{60, 40}};
    QTest::newRow("1x and 3x") << QStringList{one, three} << false << QList<QSize>{{30, 20}, {90, 60}};
    QTest::newRow("none") << QStringList{} << false << QList<QSize>{};
    QTest::newRow("none decodes") << QStringList{one, two, three} << true << QList<QSize>{};
  }
  void templateHoldsTheBitmapsFound() {
    QFETCH(QStringList, present);
    QFETCH(bool, garbage);
    QFETCH(QList<QSize>, pixelSizes);
    const std::optional<QIcon> mark = BrandMark::buildTemplate(lookupOf(present, garbage));
    QCOMPARE(mark.has_value(), !pixelSizes.isEmpty());
    if (!mark) return;
    QVERIFY(mark->isMask());
    QCOMPARE(sortedSizes(*mark), pixelSizes);
    // Every bitmap covers the design size: asked for 30 × 20 at its own scale, each comes back whole.
    for (const QSize pixels : pixelSizes) {
      const qreal scale = pixels.width() / 30.0;
      const QPixmap bitmap = mark->pixmap(QSize(30, 20), scale);
      QCOMPARE(bitmap.size(), pixels);
      QCOMPARE(bitmap.deviceIndependentSize(), QSizeF(30, 20));
    }
  }

  void imageSizes_data() {
    QTest::addColumn<bool>("found");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QSize>("pixelsAt1x");
    QTest::newRow("design size") << true << 30.0 << QSizeF(30, 20) << QSize(30, 20);
    QTest::newRow("settings icon") << true << 34.0 << QSizeF(34, 34 * 20 / 30.0) << QSize(34, 23);
    QTest::newRow("nothing found") << false << 30.0 << QSizeF(30, 20) << QSize(30, 20);
    QTest::newRow("nothing found, onboarding icon") << false << 52.0 << QSizeF(52, 52 * 20 / 30.0) << QSize(52, 35);
  }
  void imageSizes() {
    QFETCH(bool, found);
    QFETCH(qreal, width);
    QFETCH(QSizeF, size);
    QFETCH(QSize, pixelsAt1x);
    const std::optional<QIcon> mark =
        BrandMark::buildTemplate(lookupOf(found ? BrandMark::resourceNames : QStringList{}));
    const BrandImage image = BrandMark::image(width, mark);
    QCOMPARE(image.size.width(), size.width());
    QVERIFY(qFuzzyCompare(image.size.height(), size.height()));
    QCOMPARE(image.icon.isNull(), !found);

    const QImage drawn = image.render(Qt::black, 1);
    QCOMPARE(drawn.size(), pixelsAt1x);
    bool anyInk = false;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) anyInk |= qAlpha(drawn.pixel(x, y)) > 0;
    QCOMPARE(anyInk, found);
  }

  // The app's own PNGs are all in its resources, at 30 × 20, 60 × 40 and 90 × 60 pixels.
  void resourcesHoldEveryScale() {
    for (const QString& name : BrandMark::resourceNames) QVERIFY2(BrandMark::resourceLookup(name), qPrintable(name));
    const BrandImage image = BrandMark::image();
    QCOMPARE(image.size, QSizeF(30, 20));
    QVERIFY(image.icon.isMask());
    QCOMPARE(sortedSizes(image.icon), (QList<QSize>{{30, 20}, {60, 40}, {90, 60}}));
  }

  // A caller may resize or change its copy; the next caller still gets the mark as it was built.
  void copiesAreIndependent() {
    BrandImage copy = BrandMark::image(34);
    QCOMPARE(copy.size.width(), 34.0);
    copy.icon.addPixmap(QPixmap::fromImage(QImage(QSize(200, 100), QImage::Format_ARGB32)));
    copy.size = QSizeF(1, 1);
    const BrandImage next = BrandMark::image();
    QCOMPARE(next.size, QSizeF(30, 20));
    QCOMPARE(next.icon.availableSizes().size(), 3);
  }

  // The tint replaces the mark's colour and keeps its shape: ink where the mark is, clear elsewhere.
  void renderTintsTheShape_data() {
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("2x") << 2.0;
    QTest::newRow("3x") << 3.0;
  }
  void renderTintsTheShape() {
    QFETCH(qreal, scale);
    const std::optional<QIcon> mark = BrandMark::buildTemplate(lookupOf(BrandMark::resourceNames));
    const QColor red(0xFF, 0x3B, 0x30);
    const QImage drawn = BrandMark::image(30, mark).render(red, scale);
    QCOMPARE(drawn.size(), QSize(qRound(30 * scale), qRound(20 * scale)));
    QCOMPARE(drawn.devicePixelRatio(), scale);
    const QColor inside = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    QCOMPARE(inside.alpha(), 255);
    QCOMPARE(inside.rgb(), red.rgb());
    QCOMPARE(drawn.pixelColor(1, 1).alpha(), 0);
    QCOMPARE(drawn.pixelColor(drawn.width() - 2, drawn.height() - 2).alpha(), 0);
  }
};

QTEST_MAIN(TestBrandMark)
#include "tst_brandmark.moc"
