#pragma once
// The level meter: a row of rounded bars, one per recent level, the newest at the trailing
// end, drawn in one pass. A plain view: it draws exactly what its fields say and reads no
// model. While the history grows, a new bar layout blends in from the last one over 0.03 s.
#include <QList>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "core/platform/Scheduler.h"
#include "ui/kit/OverlayTimer.h"
#include "ui/kit/SettingsTheme.h"

// The shape of a meter's bars: how many, how wide (none: they share the width), the gap
// between two and the least height of one.
struct WaveformBars {
  int count = 1;
  std::optional<qreal> width;
  qreal spacing = 0;
  qreal minHeight = 0;
};

struct WaveformParams {
  // A meter of this shape over a history of levels, in the accent's two tones.
  static WaveformParams of(const WaveformBars& bars, QList<float> levels, float level, bool idle);

  QList<float> levels;                 // oldest first, normally 0 to 1
  float level = 0;                     // carried with the history; not drawn
  int barCount = 1;                    // below 1 counts as 1
  bool idle = false;                   // every bar at rest
  std::optional<qreal> fixedBarWidth;  // none: the bars share the width
  qreal spacing = 0;
  qreal minBarHeight = 0;
  SettingsColor tip = SettingsColor::accent;
  SettingsColor base = SettingsColor::accentPress;

  bool operator==(const WaveformParams&) const = default;
};

struct WaveformBar {
  QRectF rect;
  qreal opacity = 0;
  bool operator==(const WaveformBar&) const = default;
};

// Blends one bar layout into the next over 0.03 s, started whenever the number of levels
// changes (a full history keeps its count, so a scrolling meter redraws without blending).
class WaveformTransition {
 public:
  static constexpr Scheduler::Duration duration{30};

  // The bars to draw at `now` for the target bars of a history of `count` levels.
  QList<WaveformBar> bars(const QList<WaveformBar>& target, qsizetype count, Scheduler::TimePoint now);
  bool isRunning(Scheduler::TimePoint now) const;

 private:
  QList<WaveformBar> from_;
  QList<WaveformBar> shown_;
  Scheduler::TimePoint start_{};
  qsizetype count_ = -1;
  bool running_ = false;
};

class WaveformView : public QWidget {
 public:
  // Without a scheduler there is no blending: each change draws at once.
  explicit WaveformView(QWidget* parent = nullptr, Scheduler* scheduler = nullptr);

  void setParams(const WaveformParams& params);
  const WaveformParams& params() const { return params_; }

  // The bars of a canvas of that size, in drawing order (oldest first).
  static QList<WaveformBar> bars(const WaveformParams& params, QSizeF size);
  // Draws the bars with their origin at `origin`: each a fully rounded bar filled from the tip
  // colour at its top to the base colour at its bottom, both at the bar's opacity.
  static void paint(QPainter& painter, QPointF origin, const QList<WaveformBar>& bars, const QColor& tip,
                    const QColor& base);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  WaveformParams params_;
  Scheduler* scheduler_;
  WaveformTransition transition_;
  OverlayTimer frame_;
};
