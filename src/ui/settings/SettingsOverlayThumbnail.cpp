#include "ui/settings/SettingsOverlayThumbnail.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <array>

#include "ui/kit/SettingsTheme.h"

namespace {

constexpr std::array<qreal, 6> barHeights{4, 8, 12, 7, 10, 5};
constexpr qreal barWidth = 2;
constexpr qreal barSpacing = 1.5;

const QString& capsuleText() {
  static const QString text = QStringLiteral("Meeting at three.");
  return text;
}
const QString& cardHeader() {
  static const QString text = QStringLiteral("SLACK · LISTENING");
  return text;
}
const QString& cardText() {
  static const QString text = QStringLiteral("Meeting at three, then the roadmap.");
  return text;
}

QFont headerFont(const QWidget* widget) {
  QFont font = SettingsTheme::font(6.5, QFont::DemiBold, widget);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
  return font;
}

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

}  // namespace

SettingsOverlayThumbnail::SettingsOverlayThumbnail(OverlayStyle style, QWidget* parent)
    : QWidget(parent), style_(style) {
  setFixedHeight(fixedHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SettingsOverlayThumbnail::sizeHint() const { return {160, fixedHeight}; }
QSize SettingsOverlayThumbnail::minimumSizeHint() const { return {60, fixedHeight}; }

SettingsOverlayThumbnail::CapsuleLayout SettingsOverlayThumbnail::capsuleLayout() const {
  const QFontMetricsF metrics(SettingsTheme::font(9.5, QFont::Medium, this));
  const qreal meterWidth = barHeights.size() * barWidth + (barHeights.size() - 1) * barSpacing;
  const qreal textWidth = metrics.horizontalAdvance(capsuleText());
  const QSizeF size(10 + meterWidth + 6 + textWidth + 10, 24);
  CapsuleLayout layout;
  layout.surface = QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  qreal x = layout.surface.left() + 10;
  const qreal middle = layout.surface.center().y();
  for (const qreal h : barHeights) {
    layout.bars.append(QRectF(x, middle - h / 2, barWidth, h));
    x += barWidth + barSpacing;
  }
  const qreal textLeft = layout.surface.left() + 10 + meterWidth + 6;
  layout.text = QRectF(textLeft, layout.surface.top(), textWidth + 1, size.height());
  return layout;
}

SettingsOverlayThumbnail::CardLayout SettingsOverlayThumbnail::cardLayout() const {
  const qreal headerHeight = QFontMetricsF(headerFont(this)).height();
  const qreal textHeight = QFontMetricsF(SettingsTheme::font(8.5, QFont::Medium, this)).height();
  const qreal surfaceHeight = 7 + headerHeight + 3 + textHeight + 7;
  CardLayout layout;
  layout.surface = QRectF(18, (height() - surfaceHeight) / 2, std::max<qreal>(0, width() - 36), surfaceHeight);
  const qreal inner = std::max<qreal>(0, layout.surface.width() - 20);
  layout.header = QRectF(layout.surface.left() + 10, layout.surface.top() + 7, inner, headerHeight);
  layout.text = QRectF(layout.header.left(), layout.header.bottom() + 3, inner, textHeight);
  return layout;
}

QList<QRectF> SettingsOverlayThumbnail::barRects() const {
  return style_ == OverlayStyle::capsule ? capsuleLayout().bars : QList<QRectF>{};
}

QRectF SettingsOverlayThumbnail::surfaceRect() const {
  return style_ == OverlayStyle::capsule ? capsuleLayout().surface : cardLayout().surface;
}

void SettingsOverlayThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // The backdrop stands for a dark desktop behind the overlay, whatever the window's scheme.
  const QRectF box(rect());
  QLinearGradient backdrop(box.topLeft(), box.bottomRight());
  backdrop.setColorAt(0, QColor::fromRgbF(0.039f, 0.078f, 0.106f));
  backdrop.setColorAt(1, QColor::fromRgbF(0.020f, 0.055f, 0.075f));
  painter.setPen(Qt::NoPen);
  painter.setBrush(backdrop);
  painter.drawRoundedRect(box, 10, 10);

  if (style_ == OverlayStyle::capsule) {
    const CapsuleLayout layout = capsuleLayout();
    const qreal radius = layout.surface.height() / 2;
    SettingsTheme::fillAndStrokeInside(painter, layout.surface, radius, white(0.1), white(0.1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(SettingsTheme::color(SettingsColor::accent, this));
    for (const QRectF& bar : layout.bars) painter.drawRoundedRect(bar, barWidth / 2, barWidth / 2);
    painter.setPen(white(0.92));
    painter.setFont(SettingsTheme::font(9.5, QFont::Medium, this));
    painter.drawText(layout.text, Qt::AlignLeft | Qt::AlignVCenter, capsuleText());
    return;
  }

  const CardLayout layout = cardLayout();
  if (layout.surface.width() <= 0) return;
  SettingsTheme::fillAndStrokeInside(painter, layout.surface, 7, white(0.075), white(0.08));
  const QFont header = headerFont(this);
  painter.setFont(header);
  painter.setPen(white(0.45));
  painter.drawText(layout.header, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(header).elidedText(cardHeader(), Qt::ElideRight, layout.header.width()));
  const QFont textFont = SettingsTheme::font(8.5, QFont::Medium, this);
  painter.setFont(textFont);
  painter.setPen(white(0.92));
  painter.drawText(layout.text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(textFont).elidedText(cardText(), Qt::ElideRight, layout.text.width()));
}
