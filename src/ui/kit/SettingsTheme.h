#pragma once
// The one palette of the app's own surfaces (settings, onboarding, overlay). Each token has a
// light and a dark value; which one a view draws is decided each time it paints, from that
// view's palette, so the windows follow the desktop's colour scheme without code of their own.
// Colours taken from the desktop (the label styles, red) are resolved the same way.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <array>

class QPaintDevice;
class QPainter;
class QRectF;
class QWidget;

// In declaration order; the order is part of the palette.
enum class SettingsColor {
  accent,
  accentSoft,
  accentRing,
  accentFill,
  accentPress,
  overlayBorder,
  onAccent,
  sidebarSelected,
  sidebarSelectedText,
  window,
  sidebar,
  card,
  cardMuted,
  field,
  segmentTrack,
  border,
  borderStrong,
  faintText,
  green,
  amber,
  red,
  blue,
  violet,
};

namespace SettingsTheme {

inline constexpr int tokenCount = 23;
const std::array<SettingsColor, tokenCount>& allTokens();

// Dark when the palette's window colour is darker than its text; equal lightness (no
// scheme to tell) counts as light.
bool isDark(const QPalette& palette);

// A token's value for one appearance, or for the appearance of a palette or a widget.
QColor color(SettingsColor token, bool dark);
QColor color(SettingsColor token, const QPalette& palette);
QColor color(SettingsColor token, const QWidget* widget);

// The desktop's label styles: the window text, and it at 0.5 and 0.26 opacity.
QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
// The desktop red (error rings): #FF3B30, #FF453A when dark.
QColor systemRed(const QPalette& palette);

// A colour at a further opacity, multiplying its own alpha.
QColor withOpacity(QColor color, qreal opacity);

// The desktop's font (or its fixed-pitch font) at a size in device-independent pixels, which
// may be fractional: Qt takes fractional sizes in points only, so the size is converted with
// the resolution of the device it is drawn on (96 dpi without one).
QFont font(qreal pixels, QFont::Weight weight, const QPaintDevice* device, bool monospaced = false);

// Fills a rounded box, then strokes `line` wide along the inside of its edge: the pen's centre
// runs half a line within the outline, so the stroke never leaves the box.
void fillAndStrokeInside(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QColor& stroke,
                         qreal line = 1);

}  // namespace SettingsTheme
