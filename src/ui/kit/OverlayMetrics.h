#pragma once
// Sizes shared by the overlay's controller and views, in device-independent pixels.
#include <QSize>
#include <QSizeF>

#include "core/model/AppModelTypes.h"
#include "ui/kit/WaveformView.h"

namespace OverlayMetrics {

// The transparent margin of the panel around the surface, on every side.
inline constexpr int margin = 30;

QSizeF surfaceSize(OverlayStyle style);  // capsule 380 × 54, card 360 × 102
qreal cornerRadius(OverlayStyle style);  // capsule 27, card 16
QSize panelSize(OverlayStyle style);     // the surface plus the margin: 440 × 114, 420 × 162

// What the capsule draws on its surface, in one line from the leading edge: the icon, the
// dot, the meter, the text and, at the trailing edge, the timer.
struct CapsuleMetrics {
  qreal leading = 15;   // the surface's edge to the icon
  qreal trailing = 16;  // the timer to the surface's edge
  qreal spacing = 9;    // between the pieces
  qreal iconSide = 18;
  qreal dotSide = 6;
  qreal dotArea = 14;  // repainted around the dot as it pulses
  qreal meterWidth = 44;
  qreal meterHeight = 24;
  qreal textPixels = 14.5;
  qreal timerPixels = 11;
  WaveformBars meter{.count = 10, .width = 2.5, .spacing = 2, .minHeight = 5};
};
inline constexpr CapsuleMetrics capsule{};

// What the card draws inside its padding: a header row (icon, name, badges, dot, state word),
// the meter, and the text row with the timer.
struct CardMetrics {
  qreal paddingX = 14;
  qreal paddingY = 12;
  qreal rowGap = 8;      // between the header, the meter and the text row
  qreal headerGap = 7;   // between the header's pieces
  qreal minSpacer = 6;   // the header's flexible space, at the least
  qreal iconSide = 18;   // also the header's least height
  qreal dotSide = 6;
  qreal dotArea = 14;    // repainted around the dot as it pulses
  qreal meterHeight = 24;
  qreal caretGap = 3;    // between the text, the caret and the timer's space
  qreal timerSpace = 4;  // before the timer, at the least
  qreal namePixels = 11.5;
  qreal statePixels = 11.5;
  qreal badgePixels = 9;
  qreal badgeLetterSpacing = 0.4;
  qreal textPixels = 14;
  qreal timerPixels = 11;
  WaveformBars meter{.count = 30, .width = 3, .spacing = 2.5, .minHeight = 4};
};
inline constexpr CardMetrics card{};

}  // namespace OverlayMetrics
