#include "ui/kit/OverlayMetrics.h"

namespace OverlayMetrics {

QSizeF surfaceSize(OverlayStyle style) { return style == OverlayStyle::card ? QSizeF(360, 102) : QSizeF(380, 54); }

qreal cornerRadius(OverlayStyle style) { return style == OverlayStyle::card ? 16 : 27; }

QSize panelSize(OverlayStyle style) { return surfaceSize(style).toSize() + QSize(2 * margin, 2 * margin); }

}  // namespace OverlayMetrics
