#pragma once
// Sizes shared by the overlay's controller and views, in device-independent pixels.
#include <QFont>
#include <QSize>
#include <QSizeF>

#include "app/AppModelTypes.h"

class QPaintDevice;

namespace OverlayMetrics {

// The transparent margin of the panel around the surface, on every side.
inline constexpr int margin = 30;

QSizeF surfaceSize(OverlayStyle style);  // capsule 380 × 54, card 360 × 102
qreal cornerRadius(OverlayStyle style);  // capsule 27, card 16
QSize panelSize(OverlayStyle style);     // the surface plus the margin: 440 × 114, 420 × 162

// The desktop's font (or its fixed-pitch font) at a size in device-independent pixels, which
// may be fractional: Qt takes fractional sizes in points only, so the size is converted with
// the resolution of the device it is drawn on.
QFont font(qreal pixels, QFont::Weight weight, const QPaintDevice* device, bool monospaced = false);

}  // namespace OverlayMetrics
