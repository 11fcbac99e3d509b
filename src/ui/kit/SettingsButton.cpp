#include "ui/kit/SettingsButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/kit/SettingsTheme.h"

namespace {
constexpr int smallHeight = 20;
constexpr int smallPadding = 8;
constexpr int desktopPadding = 11;
constexpr qreal radius = 5;
}  // namespace

SettingsButton::SettingsButton(const QString& text, Kind kind, std::optional<SettingsColor> tint, QWidget* parent)
    : QPushButton(text, parent), kind_(kind), tint_(tint) {
  setAutoDefault(false);
  setFont(SettingsTheme::font(11, QFont::Normal, this));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The desktop style's button keeps the desktop's focus and cursor behaviour too.
  if (kind_ == Kind::desktop) return;
  // A click leaves the focus where it was; Tab still reaches the button.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

QColor SettingsButton::titleColor() const {
  if (kind_ == Kind::desktop) return palette().color(QPalette::ButtonText);
  if (kind_ == Kind::prominent) return Qt::white;
  return tint_ ? SettingsTheme::color(*tint_, this) : SettingsTheme::primary(palette());
}

QSize SettingsButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  const qreal title = metrics.horizontalAdvance(text());
  if (kind_ == Kind::plain) return QSizeF(title + 2, std::ceil(metrics.height()) + 2).toSize();
  if (kind_ == Kind::desktop) {
    int width = int(std::ceil(title)) + 2 * desktopPadding;
    if (!icon().isNull()) width += iconSize().width() + 4;
    return {width, std::max(QPushButton::sizeHint().height(), smallHeight)};
  }
  return {int(std::ceil(title)) + 2 * smallPadding, smallHeight};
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
