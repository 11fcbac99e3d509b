#pragma once
// What the capsule and the card share: the overlay state they draw, the surface with its
// entrance, the state dot, the application icon, the meter's blending, and the one wake-up
// that moves them. Each style paints everything in one pass; the wake-up is armed only while
// the view is visible and only as often as something on it changes.
#include <QFont>
#include <QFontMetricsF>
#include <QRegion>
#include <QWidget>
#include <deque>

#include "ui/kit/OverlayTimer.h"
#include "ui/kit/WaveformView.h"
#include "ui/overlay/OverlayIndicators.h"
#include "ui/overlay/OverlaySurface.h"
#include "ui/overlay/OverlayTexts.h"

class OverlayView : public QWidget {
 public:
  OverlayView(Scheduler& scheduler, QWidget* parent);

  void setState(const OverlayState& state);
  const OverlayState& state() const { return state_; }
  // With a compositor the surface is translucent, shadowed and plays its entrance; without,
  // it is opaque and still.
  void setCompositing(bool compositing);
  bool compositing() const { return compositing_; }
  void setReferenceClock(const ReferenceClock& clock) { reference_ = clock; }

  // The surface: the style's size, centred inside the panel's margin.
  QRectF surfaceRect() const;
  QPainterPath surfaceShape() const;
  // Whether a wake-up is pending (none once hidden).
  bool isWaiting() const { return wake_.isPending(); }

  // The meter's arguments for this style.
  virtual WaveformParams waveformParams() const = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

  virtual void paintContent(QPainter& painter, const QRectF& surface, Scheduler::TimePoint now) = 0;
  virtual bool showsCaret() const { return false; }

  // The meter's bars for a canvas of that size, blended while the history grows.
  QList<WaveformBar> meterBars(QSizeF size, Scheduler::TimePoint now);
  bool caretOn(Scheduler::TimePoint now) const;
  QColor primary(qreal opacity) const;
  QColor token(SettingsColor color, qreal opacity = 1) const;

  struct Font {
    QFont font;
    QFontMetricsF metrics;
  };
  // A font of the overlay with its metrics, built once per size, weight and resolution.
  const Font& font(qreal pixels, QFont::Weight weight, bool monospaced = false, qreal letterSpacing = 0);

  Scheduler& scheduler_;
  OverlayState state_;
  TargetAppIcon icon_;
  PulseDot dot_;
  QRectF dotArea_;    // where the dot and its ring were last drawn, in widget coordinates
  QRectF meterArea_;  // where the meter was last drawn
  // Whether a paint must draw something in that area (given in the painter's coordinates):
  // a partial repaint skips what lies outside it.
  bool exposes(const QPainter& painter, const QRectF& area) const;

 private:
  void rearm();
  void wake();

  OverlaySurface surface_;
  WaveformTransition meter_;
  OverlayTimer wake_;
  ReferenceClock reference_;
  bool compositing_ = true;
  bool movingAtLastPaint_ = false;
  QString elapsedAtLastPaint_;
  bool caretAtLastPaint_ = false;
  struct CachedFont {
    int pixels100, weight, dpi;
    bool monospaced;
    int spacing100;
    Font value;
  };
  std::deque<CachedFont> fonts_;  // a deque: references to its entries stay valid as it grows
  QRegion exposed_;
};
