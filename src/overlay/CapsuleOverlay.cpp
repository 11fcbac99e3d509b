#include "overlay/CapsuleOverlay.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include "overlay/OverlayMetrics.h"

CapsuleOverlay::CapsuleOverlay(Scheduler& scheduler, QWidget* parent) : OverlayView(scheduler, parent) {}

WaveformParams CapsuleOverlay::waveformParams() const { return waveformParams(state_); }

WaveformParams CapsuleOverlay::waveformParams(const OverlayState& state) {
  WaveformParams p;
  p.levels = state.meterLevels();
  p.level = state.meterLevel();
  p.barCount = 10;
  p.idle = !state.isListening();
  p.fixedBarWidth = 2.5;
  p.spacing = 2;
  p.minBarHeight = 5;
  p.tip = SettingsColor::accent;
  p.base = SettingsColor::accentPress;
  return p;
}

void CapsuleOverlay::paintContent(QPainter& painter, const QRectF& surface, Scheduler::TimePoint now) {
  constexpr qreal spacing = 9;
  const qreal cy = surface.center().y();
  qreal x = surface.left() + 15;
  const bool isError = state_.phase == OverlayPhase::error;

  const QRectF iconRect(x, cy - 9, 18, 18);
  if (exposes(painter, iconRect)) icon_.paint(painter, iconRect, overlayTargetName(state_), isError, palette());
  x += 18 + spacing;

  const QPointF dotCentre(x + 3, cy);
  const QRectF dotArea(dotCentre - QPointF(7, 7), QSizeF(14, 14));
  dotArea_ = painter.transform().mapRect(dotArea);
  if (exposes(painter, dotArea)) dot_.paint(painter, dotCentre, 6, token(overlayDotColor(state_.phase)), now);
  x += 6 + spacing;

  const QRectF meter(x, cy - 12, 44, 24);
  meterArea_ = painter.transform().mapRect(meter);
  if (exposes(painter, meter))
    WaveformView::paint(painter, meter.topLeft(), meterBars(meter.size(), now), token(SettingsColor::accent),
                        token(SettingsColor::accentPress));
  x += meter.width() + spacing;
  // The text and the timer: skipped when only the meter or the dot is repainted.
  if (!exposes(painter, QRectF(x, surface.top(), surface.right() - x, surface.height()))) return;

  const Font& monoFont = font(11, QFont::Normal, true);
  const QFont& mono = monoFont.font;
  const QFontMetricsF& monoMetrics = monoFont.metrics;
  const QString elapsed = overlayElapsedLabel(state_, now);
  const qreal elapsedWidth = monoMetrics.horizontalAdvance(elapsed);
  const qreal elapsedX = surface.right() - 16 - elapsedWidth;
  painter.setFont(mono);
  painter.setPen(primary(0.62));
  painter.drawText(QPointF(elapsedX, cy - monoMetrics.height() / 2 + monoMetrics.ascent()), elapsed);

  const Font& lineFont = font(14.5, QFont::Normal);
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
