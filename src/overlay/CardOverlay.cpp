#include "overlay/CardOverlay.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "overlay/OverlayMetrics.h"

namespace {

// A capsule badge: the text padded 5 pt across and 2 pt down.
QSizeF badgeSize(const QFontMetricsF& metrics, const QString& text) {
  return QSizeF(metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
}

void paintBadge(QPainter& painter, const QRectF& rect, const QFontMetricsF& metrics, const QString& text,
                const QColor& textColour, const QColor& fill) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  painter.setPen(textColour);
  painter.drawText(QPointF(rect.left() + 5, rect.top() + 2 + metrics.ascent()), text);
}

}  // namespace

CardOverlay::CardOverlay(Scheduler& scheduler, QWidget* parent) : OverlayView(scheduler, parent) {}

WaveformParams CardOverlay::waveformParams() const { return waveformParams(state_); }

WaveformParams CardOverlay::waveformParams(const OverlayState& state) {
  WaveformParams p;
  p.levels = state.meterLevels();
  p.level = state.meterLevel();
  p.barCount = 30;
  p.idle = !state.isListening();
  p.fixedBarWidth = 3;
  p.spacing = 2.5;
  p.minBarHeight = 4;
  p.tip = SettingsColor::accent;
  p.base = SettingsColor::accentPress;
  return p;
}

qreal CardOverlay::meterMask(qreal f) {
  if (f <= 0 || f >= 1) return 0;
  if (f < 0.09) return f / 0.09;
  if (f > 0.91) return (1 - f) / 0.09;
  return 1;
}

void CardOverlay::paintContent(QPainter& painter, const QRectF& surface, Scheduler::TimePoint now) {
  const QRectF content = surface.adjusted(14, 12, -14, -12);
  const Font& nameF = font(11.5, QFont::Medium);
  const Font& stateF = font(11.5, QFont::Normal);
  const Font& badgeF = font(9, QFont::DemiBold, false, 0.4);
  const Font& textF = font(14, QFont::Normal);
  const Font& monoF = font(11, QFont::Normal, true);
  const QFont &nameFont = nameF.font, &stateFont = stateF.font, &badge = badgeF.font, &textFont = textF.font,
              &mono = monoF.font;
  const QFontMetricsF &nameMetrics = nameF.metrics, &stateMetrics = stateF.metrics, &badgeMetrics = badgeF.metrics,
                      &textMetrics = textF.metrics, &monoMetrics = monoF.metrics;

  const QString profileBadge = overlayProfileBadge(state_);
  const QString dictationBadge = overlayDictationBadge(state_);
  const QSizeF profileSize = profileBadge.isEmpty() ? QSizeF() : badgeSize(badgeMetrics, profileBadge);
  const QSizeF dictationSize = dictationBadge.isEmpty() ? QSizeF() : badgeSize(badgeMetrics, dictationBadge);
  const bool listening = state_.isListening();

  const qreal headerHeight =
      std::max({qreal(18), nameMetrics.height(), stateMetrics.height(), profileSize.height(), dictationSize.height()});
  const qreal textAscent = std::max({textMetrics.ascent(), listening ? Caret::height : 0, monoMetrics.ascent()});
  const qreal textDescent = std::max(textMetrics.descent(), monoMetrics.descent());
  const qreal total = headerHeight + 8 + 24 + 8 + textAscent + textDescent;
  const qreal top = content.center().y() - total / 2;

  // A partial repaint (a new level, the dot's pulse) keeps what it does not reach.
  Layout layout = layout_;
  layout.header = QRectF(content.left(), top, content.width(), headerHeight);
  layout.meter = QRectF(content.left(), layout.header.bottom() + 8, content.width(), 24);
  layout.textRow = QRectF(content.left(), layout.meter.bottom() + 8, content.width(), textAscent + textDescent);

  // Header: icon, name, badges, a flexible space of at least 6, the dot and the state word.
  if (exposes(painter, layout.header.adjusted(0, -4, 0, 4))) {
    layout.profileBadge = layout.dictationBadge = QRectF();
    constexpr qreal gap = 7;
    const qreal hy = layout.header.center().y();
    const QString name = overlayTargetName(state_);
    const QString stateWord = overlayStateLabel(state_);
    const qreal stateWidth = stateMetrics.horizontalAdvance(stateWord);
    qreal fixed = 18 + gap + gap + 6 + gap + 6 + gap + stateWidth;  // icon, name's gap, spacer, dot, word
    if (!profileBadge.isEmpty()) fixed += profileSize.width() + gap;
    if (!dictationBadge.isEmpty()) fixed += dictationSize.width() + gap;
    const qreal nameRoom = std::max<qreal>(content.width() - fixed, 0);
    layout.drawnName = nameMetrics.elidedText(name, Qt::ElideRight, nameRoom);
    const qreal nameWidth = std::min(nameMetrics.horizontalAdvance(layout.drawnName), nameRoom);

    qreal x = content.left();
    icon_.paint(painter, QRectF(x, hy - 9, 18, 18), name, false, palette());
    x += 18 + gap;
    layout.name = QRectF(x, hy - nameMetrics.height() / 2, nameWidth, nameMetrics.height());
    painter.setFont(nameFont);
    painter.setPen(primary(0.75));
    painter.drawText(QPointF(x, layout.name.top() + nameMetrics.ascent()), layout.drawnName);
    x += nameWidth + gap;
    painter.setFont(badge);
    if (!profileBadge.isEmpty()) {
      layout.profileBadge = QRectF(QPointF(x, hy - profileSize.height() / 2), profileSize);
      paintBadge(painter, layout.profileBadge, badgeMetrics, profileBadge, primary(0.55), primary(0.07));
      x += profileSize.width() + gap;
    }
    if (!dictationBadge.isEmpty()) {
      layout.dictationBadge = QRectF(QPointF(x, hy - dictationSize.height() / 2), dictationSize);
      paintBadge(painter, layout.dictationBadge, badgeMetrics, dictationBadge, token(OverlayPalette::accent, 0.9),
                 token(OverlayPalette::accent, 0.12));
    }
    const qreal stateX = content.right() - stateWidth;
    const QPointF dotCentre(stateX - gap - 3, hy);
    layout.dot = QRectF(dotCentre - QPointF(3, 3), QSizeF(6, 6));
    dot_.paint(painter, dotCentre, 6, token(overlayDotColor(state_.phase)), now);
    dotArea_ = painter.transform().mapRect(QRectF(dotCentre - QPointF(7, 7), QSizeF(14, 14)));
    layout.stateWord = QRectF(stateX, hy - stateMetrics.height() / 2, stateWidth, stateMetrics.height());
    painter.setFont(stateFont);
    painter.setPen(primary(0.62));
    painter.drawText(QPointF(stateX, layout.stateWord.top() + stateMetrics.ascent()), stateWord);
  }

  // Meter: both ends of the row fade out.
  meterArea_ = painter.transform().mapRect(layout.meter);
  if (exposes(painter, layout.meter)) {
    QList<WaveformBar> bars = meterBars(layout.meter.size(), now);
    for (WaveformBar& bar : bars) bar.opacity *= meterMask(bar.rect.center().x() / layout.meter.width());
    WaveformView::paint(painter, layout.meter.topLeft(), bars, token(SettingsColor::accent),
                        token(SettingsColor::accentPress));
  }

  // Text row, on one baseline: the text, the caret while listening, a space of at least 4
  // and the timer.
  if (exposes(painter, layout.textRow)) {
    layout.caret = QRectF();
    layout.caretDrawn = false;
    const qreal baseline = layout.textRow.top() + textAscent;
    const QString elapsed = overlayElapsedLabel(state_, now);
    const qreal elapsedWidth = monoMetrics.horizontalAdvance(elapsed);
    const qreal caretRoom = listening ? Caret::width + 3 : 0;
    const qreal textRoom = std::max<qreal>(content.width() - elapsedWidth - 3 - 4 - 3 - caretRoom, 0);
    const OverlayLine line = overlayLine(state_);
    layout.drawnText = textMetrics.elidedText(line.text, Qt::ElideLeft, textRoom);
    const qreal textWidth = std::min(textMetrics.horizontalAdvance(layout.drawnText), textRoom);
    layout.text = QRectF(content.left(), baseline - textMetrics.ascent(), textWidth, textMetrics.height());
    painter.setFont(textFont);
    painter.setPen(primary(line.isPlaceholder ? 0.55 : 0.95));
    painter.drawText(QPointF(content.left(), baseline), layout.drawnText);
    if (listening) {
      layout.caret = QRectF(content.left() + textWidth + 3, baseline - Caret::height, Caret::width, Caret::height);
      layout.caretDrawn = caretOn(now);
      if (layout.caretDrawn) Caret::paint(painter, layout.caret.topLeft(), token(OverlayPalette::accent));
    }
    layout.elapsed =
        QRectF(content.right() - elapsedWidth, baseline - monoMetrics.ascent(), elapsedWidth, monoMetrics.height());
    painter.setFont(mono);
    painter.setPen(primary(0.55));
    painter.drawText(QPointF(layout.elapsed.left(), baseline), elapsed);
  }
  layout_ = layout;
}
