#include "ui/overlay/CapsuleOverlay.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include "ui/kit/OverlayMetrics.h"

CapsuleOverlay::CapsuleOverlay(Scheduler& scheduler, QWidget* parent) : OverlayView(scheduler, parent) {}

WaveformParams CapsuleOverlay::waveformParams() const { return waveformParams(state_); }

WaveformParams CapsuleOverlay::waveformParams(const OverlayState& state) {
  return WaveformParams::of(OverlayMetrics::capsule.meter, state.meterLevels(), state.meterLevel(),
                            !state.isListening());
}

void CapsuleOverlay::paintContent(QPainter& painter, const QRectF& surface, Scheduler::TimePoint now) {
  const OverlayMetrics::CapsuleMetrics& m = OverlayMetrics::capsule;
  const qreal spacing = m.spacing;
  const qreal cy = surface.center().y();
  qreal x = surface.left() + m.leading;
  const bool isError = state_.phase == OverlayPhase::error;

  const QRectF iconRect(x, cy - m.iconSide / 2, m.iconSide, m.iconSide);
  if (exposes(painter, iconRect)) icon_.paint(painter, iconRect, overlayTargetName(state_), isError, palette());
  x += m.iconSide + spacing;

  const QPointF dotCentre(x + m.dotSide / 2, cy);
  const QRectF dotArea(dotCentre - QPointF(m.dotArea / 2, m.dotArea / 2), QSizeF(m.dotArea, m.dotArea));
  dotArea_ = painter.transform().mapRect(dotArea);
  if (exposes(painter, dotArea)) dot_.paint(painter, dotCentre, m.dotSide, token(overlayDotColor(state_.phase)), now);
  x += m.dotSide + spacing;

  const QRectF meter(x, cy - m.meterHeight / 2, m.meterWidth, m.meterHeight);
  meterArea_ = painter.transform().mapRect(meter);
  if (exposes(painter, meter))
    WaveformView::paint(painter, meter.topLeft(), meterBars(meter.size(), now), token(SettingsColor::accent),
                        token(SettingsColor::accentPress));
  x += meter.width() + spacing;
  // The text and the timer: skipped when only the meter or the dot is repainted.
  if (!exposes(painter, QRectF(x, surface.top(), surface.right() - x, surface.height()))) return;

  const Font& monoFont = font(m.timerPixels, QFont::Normal, true);
  const QFont& mono = monoFont.font;
  const QFontMetricsF& monoMetrics = monoFont.metrics;
  const QString elapsed = overlayElapsedLabel(state_, now);
  const qreal elapsedWidth = monoMetrics.horizontalAdvance(elapsed);
  const qreal elapsedX = surface.right() - m.trailing - elapsedWidth;
  painter.setFont(mono);
  painter.setPen(primary(0.62));
  painter.drawText(QPointF(elapsedX, cy - monoMetrics.height() / 2 + monoMetrics.ascent()), elapsed);

  const Font& lineFont = font(m.textPixels, QFont::Normal);
  const QFont& textFont = lineFont.font;
  const QFontMetricsF& metrics = lineFont.metrics;
  const OverlayLine line = overlayLine(state_);
  const qreal available = std::max<qreal>(elapsedX - spacing - x, 0);
  drawnText_ = metrics.elidedText(line.text, Qt::ElideLeft, available);
  textArea_ = QRectF(x, cy - metrics.height() / 2, available, metrics.height());
  // The line's first 5 % fades in from nothing: the colour's alpha follows the mask.
  const QColor colour = primary(line.isPlaceholder ? 0.55 : 0.94);
  QLinearGradient fade(QPointF(x, 0), QPointF(x + available, 0));
  fade.setColorAt(0, SettingsTheme::withOpacity(colour, 0));
  fade.setColorAt(0.05, colour);
  fade.setColorAt(1, colour);
  painter.setFont(textFont);
  painter.setPen(QPen(QBrush(fade), 1));
  painter.drawText(QPointF(x, cy - metrics.height() / 2 + metrics.ascent()), drawnText_);
}
