#include "ui/kit/SettingsButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/kit/SettingsTheme.h"

namespace {

// What a button of one control size measures.
struct SizeMetrics {
  int height;
  int padding;     // across, on each side of a framed button's title
  QSize plainInset;  // around a plain button's title, both sides together
  qreal pixels;
  QFont::Weight framedWeight;
  qreal radius;
};
constexpr SizeMetrics smallSize{20, 8, {2, 2}, 11, QFont::Normal, 5};
constexpr SizeMetrics regularSize{28, 14, {4, 6}, 13, QFont::Medium, 6};
constexpr int desktopPadding = 11;

const SizeMetrics& metricsOf(SettingsButton::Size size) {
  return size == SettingsButton::Size::regular ? regularSize : smallSize;
}

}  // namespace

SettingsButton::SettingsButton(const QString& text, Kind kind, std::optional<SettingsColor> tint, QWidget* parent)
    : QPushButton(text, parent), kind_(kind), tint_(tint) {
  setAutoDefault(false);
  setSize(Size::small);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The desktop style's button keeps the desktop's focus and cursor behaviour too.
  if (kind_ == Kind::desktop) return;
  // A click leaves the focus where it was; Tab still reaches the button.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

void SettingsButton::setSize(Size size) {
  size_ = size;
  const SizeMetrics& m = metricsOf(size);
  const bool framed = kind_ == Kind::bordered || kind_ == Kind::prominent;
  setFont(SettingsTheme::font(m.pixels, framed ? m.framedWeight : QFont::Normal, this));
  updateGeometry();
}

QColor SettingsButton::titleColor() const {
  if (kind_ == Kind::desktop) return palette().color(QPalette::ButtonText);
  if (kind_ == Kind::prominent)
    return tint_.value_or(SettingsColor::accentFill) == SettingsColor::accentFill
               ? SettingsTheme::color(SettingsColor::onAccent, this)
               : QColor(Qt::white);
  return tint_ ? SettingsTheme::color(*tint_, this) : SettingsTheme::primary(palette());
}

QSize SettingsButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  const qreal title = metrics.horizontalAdvance(text());
  const SizeMetrics& m = metricsOf(size_);
  if (kind_ == Kind::plain)
    return QSizeF(title + m.plainInset.width(), std::ceil(metrics.height()) + m.plainInset.height()).toSize();
  if (kind_ == Kind::desktop) {
    int width = int(std::ceil(title)) + 2 * desktopPadding;
    if (!icon().isNull()) width += iconSize().width() + 4;
    return {width, std::max(QPushButton::sizeHint().height(), m.height)};
  }
  return {int(std::ceil(title)) + 2 * m.padding, m.height};
}

void SettingsButton::paintEvent(QPaintEvent* event) {
  if (kind_ == Kind::desktop) {
    QPushButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.4);
  const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = metricsOf(size_).radius;
  switch (kind_) {
    case Kind::bordered:
      painter.setPen(QPen(SettingsTheme::color(SettingsColor::borderStrong, this), 1));
      painter.setBrush(SettingsTheme::color(isDown() ? SettingsColor::cardMuted : SettingsColor::card, this));
      painter.drawRoundedRect(face, radius, radius);
      break;
    case Kind::prominent: {
      QColor fill = SettingsTheme::color(tint_.value_or(SettingsColor::accentFill), this);
      if (isDown()) fill = fill.darker(115);
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRoundedRect(face, radius, radius);
      break;
    }
    case Kind::plain:
    case Kind::desktop: break;
  }
  if (hasFocus()) {
    painter.setPen(QPen(SettingsTheme::color(SettingsColor::accentRing, this), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(face.adjusted(1, 1, -1, -1), radius, radius);
  }
  QColor title = titleColor();
  if (kind_ == Kind::plain && isDown()) title = SettingsTheme::withOpacity(title, 0.6);
  painter.setPen(title);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
}
