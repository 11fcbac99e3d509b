#include "ui/overlay/OverlayIndicators.h"

#include <QDateTime>
#include <QDir>
#include <QEasingCurve>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <cmath>

#include "core/platform/Text.h"
#include "ui/kit/SettingsTheme.h"

QPixmap TargetAppIcon::iconOf(const std::optional<RunningApplication>& app, int pixels) {
  if (!app) return {};
  if (const QByteArray png = app->icon.png(); !png.isEmpty()) {
    QPixmap pixmap;
    if (pixmap.loadFromData(png, "PNG")) return pixmap;
  }
  const QString& theme = app->icon.themeName;
  if (theme.isEmpty()) return {};
  const QIcon icon = QDir::isAbsolutePath(theme) ? QIcon(theme) : QIcon::fromTheme(theme);
  if (icon.isNull()) return {};
  return icon.pixmap(QSize(pixels, pixels));
}

QString TargetAppIcon::tileLetter(const QString& name) { return Text::toUpper(Text::leftGraphemes(name, 1)); }

void TargetAppIcon::setApp(const std::optional<RunningApplication>& app, qreal size, qreal devicePixelRatio) {
  const bool same =
      loaded_ && size == size_ && devicePixelRatio == scale_ && app.has_value() == app_.has_value() &&
      (!app || (*app == *app_ && app->icon.window == app_->icon.window && app->icon.themeName == app_->icon.themeName));
  if (same) return;
  loaded_ = true;
  app_ = app;
  size_ = size;
  scale_ = devicePixelRatio;
  icon_ = iconOf(app, int(std::ceil(size * devicePixelRatio)));
}

void TargetAppIcon::paint(QPainter& painter, const QRectF& rect, const QString& name, bool isError,
                          const QPalette& palette) const {
  const qreal size = rect.width();
  const qreal radius = size * 0.25;
  QPainterPath shape;
  shape.addRoundedRect(rect, radius, radius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setClipPath(shape, Qt::IntersectClip);
  if (!icon_.isNull()) {
    painter.drawPixmap(rect, icon_, QRectF(icon_.rect()));
  } else {
    const QColor secondary = SettingsTheme::secondary(palette);
    painter.fillPath(shape, SettingsTheme::withOpacity(secondary, 0.22));
    painter.setFont(SettingsTheme::font(size * 0.55, QFont::DemiBold, painter.device()));
    painter.setPen(secondary);
    painter.drawText(rect, Qt::AlignCenter, tileLetter(name));
  }
  painter.setClipping(false);
  if (isError) {
    // Stroked along the inside edge, so the ring never changes the icon's size.
    const qreal inset = 0.75;
    painter.setPen(QPen(SettingsTheme::withOpacity(SettingsTheme::systemRed(palette), 0.85), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
  }
  painter.restore();
}

void PulseDot::setActive(bool active, Scheduler::TimePoint now) {
  if (set_ && active == active_) return;
  set_ = true;
  active_ = active;
  start_ = now;
}

qreal PulseDot::progress(Scheduler::TimePoint now) const {
  if (!active_) return 0;
  static const QEasingCurve easeOut = [] {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
  }();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count();
  if (elapsed <= 0) return 0;
  const qreal phase = qreal(elapsed % period.count()) / qreal(period.count());
  return easeOut.valueForProgress(phase);
}

void PulseDot::paint(QPainter& painter, QPointF centre, qreal size, const QColor& color,
                     Scheduler::TimePoint now) const {
  const qreal p = progress(now);
  const QRectF frame(centre.x() - size / 2, centre.y() - size / 2, size, size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  {
    painter.save();
    painter.translate(centre);
    painter.scale(ringScale(p), ringScale(p));
    painter.translate(-centre);
    // A stroke border: the 1 pt ring lies inside the dot's frame.
    painter.setPen(QPen(SettingsTheme::withOpacity(color, 0.5 * ringOpacity(p)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(frame);
  painter.restore();
}

namespace Caret {

bool isOn(qint64 ms) {
  const qint64 k = ms >= 0 ? ms / stepMilliseconds : (ms - stepMilliseconds + 1) / stepMilliseconds;
  return k % 2 == 0;
}

qint64 untilNextFlip(qint64 ms) {
  const qint64 into = ((ms % stepMilliseconds) + stepMilliseconds) % stepMilliseconds;
  return stepMilliseconds - into;
}

void paint(QPainter& painter, QPointF topLeft, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  painter.drawRoundedRect(QRectF(topLeft, QSizeF(width, height)), 1, 1);
  painter.restore();
}

}  // namespace Caret

namespace {
// 1 January 2001 00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceUnixMilliseconds = 978307200000;

qint64 sinceEpoch(Scheduler::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
}  // namespace

ReferenceClock::ReferenceClock(Scheduler::TimePoint schedulerNow)
    : offset_(QDateTime::currentMSecsSinceEpoch() - referenceUnixMilliseconds - sinceEpoch(schedulerNow)) {}

qint64 ReferenceClock::millisecondsSinceReference(Scheduler::TimePoint now) const { return offset_ + sinceEpoch(now); }
