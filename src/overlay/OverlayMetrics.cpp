#include "overlay/OverlayMetrics.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPaintDevice>

namespace OverlayMetrics {

QSizeF surfaceSize(OverlayStyle style) { return style == OverlayStyle::card ? QSizeF(360, 102) : QSizeF(380, 54); }

qreal cornerRadius(OverlayStyle style) { return style == OverlayStyle::card ? 16 : 27; }

QSize panelSize(OverlayStyle style) { return surfaceSize(style).toSize() + QSize(2 * margin, 2 * margin); }

QFont font(qreal pixels, QFont::Weight weight, const QPaintDevice* device, bool monospaced) {
  QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QGuiApplication::font();
  const int dpi = device ? device->logicalDpiY() : 96;
  f.setPointSizeF(pixels * 72.0 / (dpi > 0 ? dpi : 96));
  f.setWeight(weight);
  f.setKerning(true);
  return f;
}

}  // namespace OverlayMetrics
