#pragma once
// The card overlay: a header naming the receiving application with its profile and AI badges,
// the state dot and word; a wide level meter whose ends fade; the text with a blinking caret
// while listening, and the timer.
#include "ui/overlay/OverlayView.h"

class CardOverlay : public OverlayView {
 public:
  CardOverlay(Scheduler& scheduler, QWidget* parent = nullptr);

  WaveformParams waveformParams() const override;
  static WaveformParams waveformParams(const OverlayState& state);
  // The meter row's edge mask: 0 at both ends, full from 9 % to 91 % of the row.
  static qreal meterMask(qreal fraction);

  // What the last paint laid out, for the tests.
  struct Layout {
    QRectF header, meter, textRow;
    QRectF name, profileBadge, dictationBadge, dot, stateWord;
    QRectF text, caret, elapsed;
    QString drawnName, drawnText;
    bool caretDrawn = false;
  };
  const Layout& lastLayout() const { return layout_; }

 protected:
  void paintContent(QPainter& painter, const QRectF& surface, Scheduler::TimePoint now) override;
  bool showsCaret() const override { return state_.isListening(); }

 private:
  Layout layout_;
};
