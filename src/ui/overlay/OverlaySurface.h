#pragma once
// The overlay's rounded surface: fill, 1 pt inner border and soft shadow, with an entrance
// (fade in, rise 5 pt, grow from 98.5 %) replayed whenever a new recording starts. Without a
// compositor the window shows no translucency: the surface is then opaque, the window masked
// to it, its edge a 1 px line of the separator colour on the mask's own pixels, and neither
// shadow nor entrance is drawn.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <optional>

#include "core/platform/Scheduler.h"

class QPainter;
class QWidget;

class OverlaySurface {
 public:
  struct Entrance {
    qreal opacity = 1;
    qreal scale = 1;
    qreal offsetY = 0;
  };

  // Replays the entrance when the token changes (to another start or to none); the first
  // call plays it too, as the surface comes on screen.
  void setRestartToken(const std::optional<Scheduler::TimePoint>& token, Scheduler::TimePoint now);
  void play(Scheduler::TimePoint now);
  Entrance entranceAt(Scheduler::TimePoint now, bool compositing) const;
  bool isAnimating(Scheduler::TimePoint now, bool compositing) const;

  // The spring of the entrance (response 0.3 s, damping 0.86): 0 at the start, settling at 1.
  static qreal spring(double seconds);

  static QPainterPath shape(const QRectF& surface, qreal cornerRadius);
  // The rounded surface in whole pixels, for a window that has no compositor: such a window is
  // cut pixel by pixel, so its mask and the edge drawn along it take the same pixels, the
  // same steps at each of the four corners.
  static QRegion pixelShape(const QRect& surface, int cornerRadius);
  // The pixels of a shape that touch its outside (above, below, left or right): its 1 px edge.
  static QRegion edgeOf(const QRegion& shape);
  // Shadow, fill and border of a surface rectangle, colours resolved from the widget.
  static void paint(QPainter& painter, const QRectF& surface, qreal cornerRadius, bool compositing,
                    const QWidget* widget);
  // The shadow image (black at 0.34, blur radius 16, 7 pt down) of one surface size, built
  // once per size, radius and scale; drawn with its top-left at the surface's top-left plus
  // shadowOffset().
  static const QImage& shadow(QSizeF surface, qreal cornerRadius, qreal devicePixelRatio);
  static QPointF shadowOffset();
  // Shadow (with a compositor), fill and border of one surface, drawn once per size, scale,
  // compositing and colours; its top-left lies at the surface's top-left minus the shadow's
  // reach on each side.
  static const QImage& background(QSizeF surface, qreal cornerRadius, qreal devicePixelRatio, bool compositing,
                                  const QColor& fill, const QColor& border);

 private:
  std::optional<Scheduler::TimePoint> start_;
  std::optional<Scheduler::TimePoint> token_;
  bool hasToken_ = false;
};
