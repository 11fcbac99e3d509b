#include "ui/overlay/OverlayView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "ui/kit/OverlayMetrics.h"
#include "ui/kit/SettingsTheme.h"

namespace {
constexpr Scheduler::Duration animationFrame{16};
// The ring of the state dot moves slowly (6 pt over 1.5 s): half the frame rate shows it.
constexpr Scheduler::Duration pulseFrame{33};
}  // namespace

OverlayView::OverlayView(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), wake_(&scheduler, [this] { wake(); }), reference_(scheduler.now()) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
}

namespace {
// Whether two states differ in more than the meter's input.
bool differsBeyondMeter(const OverlayState& a, const OverlayState& b) {
  return a.style != b.style || a.phase != b.phase || a.isEditSession != b.isEditSession ||
         a.isGenerateSession != b.isGenerateSession || a.aiProcessing != b.aiProcessing ||
         a.autoInsert != b.autoInsert || a.aiProvider != b.aiProvider || a.previewText != b.previewText ||
         a.cleanedText != b.cleanedText || a.finalizedText != b.finalizedText || a.volatileText != b.volatileText ||
         a.recordingStartedAt != b.recordingStartedAt || a.targetApp.has_value() != b.targetApp.has_value() ||
         (a.targetApp && (*a.targetApp != *b.targetApp || a.targetApp->localizedName != b.targetApp->localizedName ||
                          a.targetApp->icon.window != b.targetApp->icon.window ||
                          a.targetApp->icon.themeName != b.targetApp->icon.themeName)) ||
         a.activeProfile != b.activeProfile;
}

// The target app's icon is loaded at the side its style draws it.
qreal iconSide(OverlayStyle style) {
  return style == OverlayStyle::capsule ? OverlayMetrics::capsule.iconSide : OverlayMetrics::card.iconSide;
}
}  // namespace

void OverlayView::setState(const OverlayState& state) {
  const Scheduler::TimePoint now = scheduler_.now();
  // A new level (one per audio buffer) repaints the meter alone.
  const bool meterOnly = !differsBeyondMeter(state_, state) && !meterArea_.isEmpty() && !movingAtLastPaint_;
  state_ = state;
  surface_.setRestartToken(state_.recordingStartedAt, now);
  dot_.setActive(state_.isListening(), now);
  icon_.setApp(state_.targetApp, iconSide(state_.style), devicePixelRatioF());
  if (meterOnly)
    update(meterArea_.toAlignedRect());
  else
    update();
  rearm();
}

bool OverlayView::exposes(const QPainter& painter, const QRectF& area) const {
  return exposed_.intersects(painter.transform().mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void OverlayView::setCompositing(bool compositing) {
  if (compositing == compositing_) return;
  compositing_ = compositing;
  update();
  rearm();
}

QRectF OverlayView::surfaceRect() const {
  const QRectF inner = QRectF(rect()).adjusted(OverlayMetrics::margin, OverlayMetrics::margin, -OverlayMetrics::margin,
                                               -OverlayMetrics::margin);
  QRectF surface(QPointF(0, 0), OverlayMetrics::surfaceSize(state_.style));
  surface.moveCenter(inner.center());
  return surface;
}

QPainterPath OverlayView::surfaceShape() const {
  return OverlaySurface::shape(surfaceRect(), OverlayMetrics::cornerRadius(state_.style));
}

QList<WaveformBar> OverlayView::meterBars(QSizeF size, Scheduler::TimePoint now) {
  const WaveformParams params = waveformParams();
  return meter_.bars(WaveformView::bars(params, size), params.levels.size(), now);
}

bool OverlayView::caretOn(Scheduler::TimePoint now) const {
  return Caret::isOn(reference_.millisecondsSinceReference(now));
}

QColor OverlayView::primary(qreal opacity) const {
  return SettingsTheme::withOpacity(SettingsTheme::primary(palette()), opacity);
}

QColor OverlayView::token(SettingsColor color, qreal opacity) const {
  return SettingsTheme::withOpacity(SettingsTheme::color(color, this), opacity);
}

const OverlayView::Font& OverlayView::font(qreal pixels, QFont::Weight weight, bool monospaced, qreal letterSpacing) {
  const int pixels100 = int(std::lround(pixels * 100));
  const int spacing100 = int(std::lround(letterSpacing * 100));
  const int dpi = logicalDpiY();
  for (const CachedFont& cached : fonts_)
    if (cached.pixels100 == pixels100 && cached.weight == int(weight) && cached.dpi == dpi &&
        cached.monospaced == monospaced && cached.spacing100 == spacing100)
      return cached.value;
  QFont f = SettingsTheme::font(pixels, weight, this, monospaced);
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  fonts_.push_back({pixels100, int(weight), dpi, monospaced, spacing100, Font{f, QFontMetricsF(f, this)}});
  return fonts_.back().value;
}

void OverlayView::paintEvent(QPaintEvent* event) {
  const Scheduler::TimePoint now = scheduler_.now();
  exposed_ = event->region();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QRectF surface = surfaceRect();
  const OverlaySurface::Entrance entrance = surface_.entranceAt(now, compositing_);
  if (entrance.opacity < 1) painter.setOpacity(entrance.opacity);
  if (entrance.scale != 1 || entrance.offsetY != 0) {
    painter.translate(surface.center());
    painter.scale(entrance.scale, entrance.scale);
    painter.translate(-surface.center());
    painter.translate(0, entrance.offsetY);
  }
  OverlaySurface::paint(painter, surface, OverlayMetrics::cornerRadius(state_.style), compositing_, this);
  paintContent(painter, surface, now);

  movingAtLastPaint_ = surface_.isAnimating(now, compositing_) || meter_.isRunning(now);
  elapsedAtLastPaint_ = overlayElapsedLabel(state_, now);
  caretAtLastPaint_ = showsCaret() && caretOn(now);
}

void OverlayView::showEvent(QShowEvent*) { rearm(); }

void OverlayView::hideEvent(QHideEvent*) { wake_.cancel(); }

void OverlayView::changeEvent(QEvent* event) {
  // A new colour scheme: the tokens resolve anew at the next paint.
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

void OverlayView::wake() {
  const Scheduler::TimePoint now = scheduler_.now();
  const bool full = movingAtLastPaint_ || surface_.isAnimating(now, compositing_) || meter_.isRunning(now) ||
                    overlayElapsedLabel(state_, now) != elapsedAtLastPaint_ ||
                    (showsCaret() && caretOn(now) != caretAtLastPaint_);
  if (full || dotArea_.isEmpty())
    update();
  else
    update(dotArea_.toAlignedRect());
  rearm();
}

void OverlayView::rearm() {
  if (!isVisible()) {
    wake_.cancel();
    return;
  }
  using std::chrono::milliseconds;
  const Scheduler::TimePoint now = scheduler_.now();
  std::optional<Scheduler::Duration> next;
  auto soonest = [&next](Scheduler::Duration d) {
    if (!next || d < *next) next = d;
  };
  if (surface_.isAnimating(now, compositing_) || meter_.isRunning(now)) soonest(animationFrame);
  if (dot_.isActive()) soonest(pulseFrame);
  if (showsCaret()) soonest(milliseconds(Caret::untilNextFlip(reference_.millisecondsSinceReference(now))));
  if (state_.recordingStartedAt) {
    // The label changes on whole seconds of the elapsed time; a start still ahead reads 0:00
    // until it is reached.
    const auto sinceStart = std::chrono::duration_cast<milliseconds>(now - *state_.recordingStartedAt).count();
    soonest(milliseconds(sinceStart < 0 ? 1000 - sinceStart : 1000 - sinceStart % 1000));
  }
  if (next)
    wake_.scheduleWithin(*next);
  else
    wake_.cancel();
}
