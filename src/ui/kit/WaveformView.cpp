#include "ui/kit/WaveformView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

WaveformParams WaveformParams::of(const WaveformBars& bars, QList<float> levels, float level, bool idle) {
  WaveformParams params;
  params.levels = std::move(levels);
  params.level = level;
  params.barCount = bars.count;
  params.idle = idle;
  params.fixedBarWidth = bars.width;
  params.spacing = bars.spacing;
  params.minBarHeight = bars.minHeight;
  return params;
}

namespace {

constexpr qreal restFraction = 0.14;

WaveformBar blend(const WaveformBar& from, const WaveformBar& to, qreal t) {
  const qreal height = from.rect.height() + (to.rect.height() - from.rect.height()) * t;
  const qreal centre = to.rect.center().y();
  return {QRectF(to.rect.x(), centre - height / 2, to.rect.width(), height),
          from.opacity + (to.opacity - from.opacity) * t};
}

}  // namespace

QList<WaveformBar> WaveformView::bars(const WaveformParams& params, QSizeF size) {
  const qreal W = size.width();
  const qreal H = size.height();
  const int n = std::max(params.barCount, 1);
  const qreal w =
      params.fixedBarWidth ? *params.fixedBarWidth : std::max((W - params.spacing * (n - 1)) / n, qreal(1.5));
  const qreal groupWidth = n * w + params.spacing * (n - 1);
  const qreal x0 = std::max((W - groupWidth) / 2, qreal(0));

  const qsizetype available = std::min<qsizetype>(params.levels.size(), n);
  const qsizetype missing = n - available;
  const qsizetype firstLevel = params.levels.size() - available;

  QList<WaveformBar> result;
  result.reserve(n);
  for (int i = 0; i < n; ++i) {
    const float v = i < missing ? 0.0f : params.levels[firstLevel + (i - missing)];
    const qreal c = std::isnan(v) ? 0.0 : std::clamp(qreal(v), qreal(0), qreal(1));
    const qreal h = params.idle ? std::max(params.minBarHeight, H * restFraction)
                                : std::max(params.minBarHeight, H * std::max(c, restFraction));
    const qreal a = params.idle ? 0.45 : 0.55 + 0.45 * c;
    result.append({QRectF(x0 + i * (w + params.spacing), H / 2 - h / 2, w, h), a});
  }
  return result;
}

void WaveformView::paint(QPainter& painter, QPointF origin, const QList<WaveformBar>& bars, const QColor& tip,
                         const QColor& base) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  for (const WaveformBar& bar : bars) {
    const QRectF rect = bar.rect.translated(origin);
    QLinearGradient gradient(QPointF(rect.left(), rect.top()), QPointF(rect.left(), rect.bottom()));
    gradient.setColorAt(0, SettingsTheme::withOpacity(tip, bar.opacity));
    gradient.setColorAt(1, SettingsTheme::withOpacity(base, bar.opacity));
    const qreal radius = rect.width() / 2;
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect, radius, radius);
  }
  painter.restore();
}

QList<WaveformBar> WaveformTransition::bars(const QList<WaveformBar>& target, qsizetype count,
                                            Scheduler::TimePoint now) {
  if (count != count_) {
    const bool comparable = count_ >= 0 && shown_.size() == target.size();
    from_ = comparable ? shown_ : target;
    start_ = now;
    running_ = comparable;
    count_ = count;
  }
  if (running_) {
    const double t = std::chrono::duration<double>(now - start_) / std::chrono::duration<double>(duration);
    if (t >= 1 || t < 0) {
      running_ = false;
    } else {
      QList<WaveformBar> blended;
      blended.reserve(target.size());
      for (qsizetype i = 0; i < target.size(); ++i) blended.append(blend(from_[i], target[i], t));
      shown_ = blended;
      return shown_;
    }
  }
  shown_ = target;
  return shown_;
}

bool WaveformTransition::isRunning(Scheduler::TimePoint now) const { return running_ && now - start_ < duration; }

WaveformView::WaveformView(QWidget* parent, Scheduler* scheduler)
    : QWidget(parent), scheduler_(scheduler), frame_(scheduler, [this] { update(); }) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WaveformView::setParams(const WaveformParams& params) {
  if (params == params_) return;
  params_ = params;
  update();
}

void WaveformView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QList<WaveformBar> shown = bars(params_, size());
  if (scheduler_) {
    const auto now = scheduler_->now();
    shown = transition_.bars(shown, params_.levels.size(), now);
    if (transition_.isRunning(now)) frame_.schedule(Scheduler::Duration(16));
  }
  paint(painter, QPointF(0, 0), shown, SettingsTheme::color(params_.tip, this),
        SettingsTheme::color(params_.base, this));
}

void WaveformView::hideEvent(QHideEvent*) { frame_.cancel(); }
