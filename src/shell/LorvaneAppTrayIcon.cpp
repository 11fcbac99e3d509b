#include "shell/LorvaneAppTrayIcon.h"

#include <QIconEngine>
#include <QPixmap>
#include <cmath>

#include "ui/kit/BrandMark.h"

namespace {

const QColor lightInk(0xF5, 0xF5, 0xF7);
const QColor darkInk(0x1D, 0x1D, 0x1F);

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const QColor& color) {
  const QColor rgb = color.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// Draws what the pixmaps hold and answers to a theme name, which the status-notifier tray
// sends to its host; a plain QIcon of pixmaps has no name.
class NamedPixmapEngine final : public QIconEngine {
 public:
  NamedPixmapEngine(QIcon pixmaps, QString name) : pixmaps_(std::move(pixmaps)), name_(std::move(name)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    pixmaps_.paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  // `size` is in device pixels here.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return pixmaps_.pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return pixmaps_.pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return pixmaps_.actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return pixmaps_.availableSizes(mode, state);
  }
  QString iconName() override { return name_; }
  QString key() const override { return QStringLiteral("LorvaneNamedPixmap"); }
  QIconEngine* clone() const override { return new NamedPixmapEngine(pixmaps_, name_); }

 private:
  QIcon pixmaps_;
  QString name_;
};

}  // namespace

namespace LorvaneTrayIcon {

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor idleColor(const TrayPanel& panel, const QColor& paletteText) {
  if (panel.foreground) return panel.foreground->toRgb();
  if (!panel.background) return paletteText;
  const QColor& ground = *panel.background;
  if (contrast(paletteText, ground) >= 3.0) return paletteText;
  return contrast(lightInk, ground) >= contrast(darkInk, ground) ? lightInk : darkInk;
}

QIcon icon(bool recording, const TrayPanel& panel, const QColor& paletteText, bool themeHasSymbolic) {
  const QColor color = recording ? recordingRed : idleColor(panel, paletteText);
  const BrandImage mark = BrandMark::image();
  QIcon pixmaps;
  for (const qreal scale : {1.0, 2.0, 3.0}) pixmaps.addPixmap(QPixmap::fromImage(mark.render(color, scale)));
  if (recording) return pixmaps;
  QIcon idle = themeHasSymbolic ? QIcon(new NamedPixmapEngine(pixmaps, symbolicName)) : pixmaps;
  idle.setIsMask(true);
  return idle;
}

}  // namespace LorvaneTrayIcon
