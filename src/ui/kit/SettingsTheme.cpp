#include "ui/kit/SettingsTheme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

namespace {

struct TokenValues {
  QColor light;
  QColor dark;
};

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }
QColor white(double alpha = 1) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }
QColor black(double alpha = 1) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }

// Base tokens; the two derived ones (accentSoft, accentRing) are the accent at an opacity and
// are computed from whichever accent is resolved.
const TokenValues& baseValues(SettingsColor token) {
  static const std::array<TokenValues, SettingsTheme::tokenCount> table = [] {
    std::array<TokenValues, SettingsTheme::tokenCount> t{};
    auto set = [&t](SettingsColor c, QColor light, QColor dark) { t[size_t(c)] = {light, dark}; };
    set(SettingsColor::accent, rgb(0.055, 0.561, 0.639), rgb(0.361, 0.882, 0.902));
    set(SettingsColor::accentFill, rgb(0.043, 0.498, 0.573), rgb(0.361, 0.882, 0.902));
    set(SettingsColor::accentPress, rgb(0.035, 0.424, 0.490), rgb(0.271, 0.788, 0.812));
    set(SettingsColor::overlayBorder, white(0.62), white(0.12));
    set(SettingsColor::onAccent, white(), rgb(0.020, 0.165, 0.200));
    set(SettingsColor::sidebarSelected, rgb(0.043, 0.498, 0.573), rgb(0.047, 0.227, 0.275));
    set(SettingsColor::sidebarSelectedText, white(), white());
    set(SettingsColor::window, rgb(0.969, 0.973, 0.984), rgb(0.039, 0.078, 0.106));
    set(SettingsColor::sidebar, rgb(0.957, 0.961, 0.973), rgb(0.043, 0.094, 0.125));
    set(SettingsColor::card, white(), rgb(0.071, 0.122, 0.153));
    set(SettingsColor::cardMuted, rgb(0.969, 0.973, 0.980), rgb(0.090, 0.149, 0.188));
    set(SettingsColor::field, white(), rgb(0.047, 0.094, 0.122));
    set(SettingsColor::segmentTrack, black(0.065), white(0.08));
    set(SettingsColor::border, black(0.08), white(0.08));
    set(SettingsColor::borderStrong, black(0.13), white(0.14));
    set(SettingsColor::faintText, rgb(0.545, 0.576, 0.631), rgb(0.475, 0.510, 0.561));
    set(SettingsColor::green, rgb(0.082, 0.612, 0.388), rgb(0.239, 0.863, 0.580));
    set(SettingsColor::amber, rgb(0.812, 0.518, 0.063), rgb(0.878, 0.651, 0.227));
    set(SettingsColor::red, rgb(0.851, 0.275, 0.247), rgb(1.000, 0.420, 0.384));
    set(SettingsColor::blue, rgb(0.231, 0.498, 0.965), rgb(0.420, 0.620, 1.000));
    set(SettingsColor::violet, rgb(0.545, 0.361, 0.965), rgb(0.647, 0.494, 0.980));
    return t;
  }();
  return table[size_t(token)];
}

}  // namespace

namespace SettingsTheme {

const std::array<SettingsColor, tokenCount>& allTokens() {
  static const std::array<SettingsColor, tokenCount> tokens = [] {
    std::array<SettingsColor, tokenCount> t{};
    for (int i = 0; i < tokenCount; ++i) t[size_t(i)] = SettingsColor(i);
    return t;
  }();
  return tokens;
}

bool isDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

QColor withOpacity(QColor color, qreal opacity) {
  color.setAlphaF(float(color.alphaF() * opacity));
  return color;
}

QColor color(SettingsColor token, bool dark) {
  switch (token) {
    case SettingsColor::accentSoft: return withOpacity(color(SettingsColor::accent, dark), 0.11);
    case SettingsColor::accentRing: return withOpacity(color(SettingsColor::accent, dark), 0.22);
    default: break;
  }
  const TokenValues& values = baseValues(token);
  return dark ? values.dark : values.light;
}

QColor color(SettingsColor token, const QPalette& palette) { return color(token, isDark(palette)); }

QColor color(SettingsColor token, const QWidget* widget) {
  return color(token, widget ? widget->palette() : QPalette());
}

QColor primary(const QPalette& palette) { return palette.color(QPalette::WindowText); }
QColor secondary(const QPalette& palette) { return withOpacity(primary(palette), 0.5); }
QColor tertiary(const QPalette& palette) { return withOpacity(primary(palette), 0.26); }
QColor systemRed(const QPalette& palette) {
  return isDark(palette) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
}

QFont font(qreal pixels, QFont::Weight weight, const QPaintDevice* device, bool monospaced) {
  QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QGuiApplication::font();
  const int dpi = device ? device->logicalDpiY() : 96;
  f.setPointSizeF(pixels * 72.0 / (dpi > 0 ? dpi : 96));
  f.setWeight(weight);
  f.setKerning(true);
  return f;
}

void fillAndStrokeInside(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QColor& stroke,
                         qreal line) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(box, radius, radius);
  painter.setPen(QPen(stroke, line));
  painter.setBrush(Qt::NoBrush);
  const qreal inset = line / 2;
  painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

}  // namespace SettingsTheme
