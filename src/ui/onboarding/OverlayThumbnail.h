#pragma once
// The onboarding window's miniature of the floating overlay: the overlay's dark surface, its
// accent dot and a level meter drawn from the levels the caller passes in. 76 high, as wide as
// its container; it never animates by itself.
#include <QList>
#include <QWidget>

#include "core/model/AppModelTypes.h"
#include "ui/kit/WaveformView.h"

class OverlayThumbnail : public QWidget {
 public:
  static constexpr int fixedHeight = 76;

  OverlayThumbnail(OverlayStyle style, QList<float> demo, QWidget* parent = nullptr);
  OverlayStyle style() const { return style_; }

  // The meter of a style: its bars and their frame size.
  static WaveformParams meterParams(OverlayStyle style, const QList<float>& demo);
  static QSize meterSize(OverlayStyle style);

  WaveformView* meter() const { return meter_; }
  // The dark miniature (capsule or card) on the backdrop.
  QWidget* surface() const { return surface_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OverlayStyle style_;
  WaveformView* meter_ = nullptr;
  QWidget* surface_ = nullptr;
};
