#pragma once
// The overlay's small indicators: the receiving application's icon (or a lettered tile), the
// state dot with its pulsing ring, and the blinking caret. Each is drawn by its overlay in its
// one paint pass; their motion is a function of the scheduler's clock.
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <optional>

#include "core/platform/Scheduler.h"
#include "core/platform/Workspace.h"

class QPainter;
class QPalette;

class TargetAppIcon {
 public:
  // The image of an application: its window's PNG, else its theme icon (an absolute path
  // is a file), else none (the tile is drawn).
  static QPixmap iconOf(const std::optional<RunningApplication>& app, int pixels);
  // The tile's letter: the name's first character (grapheme), upper-cased; empty for no name.
  static QString tileLetter(const QString& name);

  // Loads the icon once per application and size.
  void setApp(const std::optional<RunningApplication>& app, qreal size, qreal devicePixelRatio);
  bool hasIcon() const { return !icon_.isNull(); }

  // Draws the icon (or tile) clipped to a rounded square, and over it the red ring, seen only
  // on error.
  void paint(QPainter& painter, const QRectF& rect, const QString& name, bool isError, const QPalette& palette) const;

 private:
  std::optional<RunningApplication> app_;
  qreal size_ = 0;
  qreal scale_ = 0;
  bool loaded_ = false;
  QPixmap icon_;
};

class PulseDot {
 public:
  static constexpr Scheduler::Duration period{1500};

  // Restarts the pulse whenever `active` changes, and the first time it is set.
  void setActive(bool active, Scheduler::TimePoint now);
  bool isActive() const { return active_; }
  // 0 at rest; while active, the ring's eased progress from the dot's size (0) to twice it (1).
  qreal progress(Scheduler::TimePoint now) const;
  // The ring at a progress: its scale around the centre and its opacity.
  static qreal ringScale(qreal progress) { return 1 + progress; }
  static qreal ringOpacity(qreal progress) { return 0.85 * (1 - progress); }

  void paint(QPainter& painter, QPointF centre, qreal size, const QColor& color, Scheduler::TimePoint now) const;

 private:
  bool active_ = false;
  bool set_ = false;
  Scheduler::TimePoint start_{};
};

// The caret blinks with the clock, not with the moment it appeared: on for the even 0.53 s
// steps counted from 1 January 2001 UTC, off for the odd ones, so every caret blinks in step.
namespace Caret {
inline constexpr qint64 stepMilliseconds = 530;
bool isOn(qint64 millisecondsSinceReference);
// Milliseconds until the next flip.
qint64 untilNextFlip(qint64 millisecondsSinceReference);
// A 2 × 15 pt bar, corner radius 1, in the accent; drawn only while on.
void paint(QPainter& painter, QPointF topLeft, const QColor& accent);
inline constexpr qreal width = 2;
inline constexpr qreal height = 15;
}  // namespace Caret

// Maps the scheduler's monotonic clock to milliseconds since 1 January 2001 UTC, with the
// offset between the two clocks taken once.
class ReferenceClock {
 public:
  explicit ReferenceClock(Scheduler::TimePoint schedulerNow);
  ReferenceClock(qint64 offsetMilliseconds) : offset_(offsetMilliseconds) {}
  qint64 millisecondsSinceReference(Scheduler::TimePoint now) const;

 private:
  qint64 offset_ = 0;
};
