#pragma once
// The default overlay: one slim line of the receiving application's icon, the state dot, a
// small level meter, the live text (head truncated, its first 5 % fading in) and the timer.
#include "ui/overlay/OverlayView.h"

class CapsuleOverlay : public OverlayView {
 public:
  CapsuleOverlay(Scheduler& scheduler, QWidget* parent = nullptr);

  WaveformParams waveformParams() const override;
  static WaveformParams waveformParams(const OverlayState& state);

  // Where the last paint put the text line and the text it drew (head-truncated to fit).
  QRectF textArea() const { return textArea_; }
  QString drawnText() const { return drawnText_; }

 protected:
  void paintContent(QPainter& painter, const QRectF& surface, Scheduler::TimePoint now) override;

 private:
  QRectF textArea_;
  QString drawnText_;
};
