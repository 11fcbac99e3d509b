#pragma once
// Sizes shared by the overlay's controller and views, in device-independent pixels.
#include <QSize>
#include <QSizeF>

#include "app/AppModelTypes.h"

namespace OverlayMetrics {

// The transparent margin of the panel around the surface, on every side.
inline constexpr int margin = 30;

QSizeF surfaceSize(OverlayStyle style);  // capsule 380 × 54, card 360 × 102
qreal cornerRadius(OverlayStyle style);  // capsule 27, card 16
QSize panelSize(OverlayStyle style);     // the surface plus the margin: 440 × 114, 420 × 162

}  // namespace OverlayMetrics
