#include "ui/overlay/CardOverlay.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/OverlayMetrics.h"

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
  return WaveformParams::of(OverlayMetrics::card.meter, state.meterLevels(), state.meterLevel(), !state.isListening());
}

qreal CardOverlay::meterMask(qreal f) {
  if (f <= 0 || f >= 1) return 0;
  if (f < 0.09) return f / 0.09;
  if (f > 0.91) return (1 - f) / 0.09;
  return 1;
}

void CardOverlay::paintContent(QPainter& painter, const QRectF& surface, Scheduler::TimePoint now) {
  const OverlayMetrics::CardMetrics& m = OverlayMetrics::card;
  const QRectF content = surface.adjusted(m.paddingX, m.paddingY, -m.paddingX, -m.paddingY);
  const Font& nameF = font(m.namePixels, QFont::Medium);
  const Font& stateF = font(m.statePixels, QFont::Normal);
  const Font& badgeF = font(m.badgePixels, QFont::DemiBold, false, m.badgeLetterSpacing);
  const Font& textF = font(m.textPixels, QFont::Normal);
  const Font& monoF = font(m.timerPixels, QFont::Normal, true);
  const QFont &nameFont = nameF.font, &stateFont = stateF.font, &badge = badgeF.font, &textFont = textF.font,
              &mono = monoF.font;
  const QFontMetricsF &nameMetrics = nameF.metrics, &stateMetrics = stateF.metrics, &badgeMetrics = badgeF.metrics,
                      &textMetrics = textF.metrics, &monoMetrics = monoF.metrics;

  const QString profileBadge = overlayProfileBadge(state_);
  const QString dictationBadge = overlayDictationBadge(state_);
  const bool listening = state_.isListening();

  // A badge's height does not depend on its text: the widths are measured only where drawn.
  const qreal badgeHeight = profileBadge.isEmpty() && dictationBadge.isEmpty() ? 0 : badgeMetrics.height() + 4;
  const qreal headerHeight = std::max({m.iconSide, nameMetrics.height(), stateMetrics.height(), badgeHeight});
  const qreal textAscent = std::max({textMetrics.ascent(), listening ? Caret::height : 0, monoMetrics.ascent()});
  const qreal textDescent = std::max(textMetrics.descent(), monoMetrics.descent());
  const qreal total = headerHeight + m.rowGap + m.meterHeight + m.rowGap + textAscent + textDescent;
  const qreal top = content.center().y() - total / 2;

  // A partial repaint (a new level, the dot's pulse) keeps what it does not reach.
  Layout layout = layout_;
  layout.header = QRectF(content.left(), top, content.width(), headerHeight);
  layout.meter = QRectF(content.left(), layout.header.bottom() + m.rowGap, content.width(), m.meterHeight);
  layout.textRow =
      QRectF(content.left(), layout.meter.bottom() + m.rowGap, content.width(), textAscent + textDescent);

  // Header: icon, name, badges, a flexible space of at least 6, the dot and the state word.
  if (exposes(painter, layout.header.adjusted(0, -4, 0, 4))) {
    layout.profileBadge = layout.dictationBadge = QRectF();
    const QSizeF profileSize = profileBadge.isEmpty() ? QSizeF() : badgeSize(badgeMetrics, profileBadge);
    const QSizeF dictationSize = dictationBadge.isEmpty() ? QSizeF() : badgeSize(badgeMetrics, dictationBadge);
    const qreal gap = m.headerGap;
    const qreal hy = layout.header.center().y();
    const QString name = overlayTargetName(state_);
    const QString stateWord = overlayStateLabel(state_);
    const qreal stateWidth = stateMetrics.horizontalAdvance(stateWord);
    // icon, name's gap, spacer, dot, word
    qreal fixed = m.iconSide + gap + gap + m.minSpacer + gap + m.dotSide + gap + stateWidth;
    if (!profileBadge.isEmpty()) fixed += profileSize.width() + gap;
    if (!dictationBadge.isEmpty()) fixed += dictationSize.width() + gap;
    const qreal nameRoom = std::max<qreal>(content.width() - fixed, 0);
    layout.drawnName = nameMetrics.elidedText(name, Qt::ElideRight, nameRoom);
    const qreal nameWidth = std::min(nameMetrics.horizontalAdvance(layout.drawnName), nameRoom);

    qreal x = content.left();
    icon_.paint(painter, QRectF(x, hy - m.iconSide / 2, m.iconSide, m.iconSide), name, false, palette());
    x += m.iconSide + gap;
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
    const qreal dotRadius = m.dotSide / 2, areaRadius = m.dotArea / 2;
    const QPointF dotCentre(stateX - gap - dotRadius, hy);
    layout.dot = QRectF(dotCentre - QPointF(dotRadius, dotRadius), QSizeF(m.dotSide, m.dotSide));
    dot_.paint(painter, dotCentre, m.dotSide, token(overlayDotColor(state_.phase)), now);
    dotArea_ =
        painter.transform().mapRect(QRectF(dotCentre - QPointF(areaRadius, areaRadius), QSizeF(m.dotArea, m.dotArea)));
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
    const qreal caretRoom = listening ? Caret::width + m.caretGap : 0;
    const qreal textRoom =
        std::max<qreal>(content.width() - elapsedWidth - m.caretGap - m.timerSpace - m.caretGap - caretRoom, 0);
    const OverlayLine line = overlayLine(state_);
    layout.drawnText = textMetrics.elidedText(line.text, Qt::ElideLeft, textRoom);
    const qreal textWidth = std::min(textMetrics.horizontalAdvance(layout.drawnText), textRoom);
    layout.text = QRectF(content.left(), baseline - textMetrics.ascent(), textWidth, textMetrics.height());
    painter.setFont(textFont);
    painter.setPen(primary(line.isPlaceholder ? 0.55 : 0.95));
    painter.drawText(QPointF(content.left(), baseline), layout.drawnText);
    if (listening) {
      layout.caret = QRectF(content.left() + textWidth + m.caretGap, baseline - Caret::height, Caret::width, Caret::height);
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
