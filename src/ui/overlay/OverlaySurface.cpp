#include "ui/overlay/OverlaySurface.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <vector>

#include "ui/kit/SettingsTheme.h"

namespace {

constexpr double springResponse = 0.3;
constexpr double springDamping = 0.86;
constexpr double entranceSeconds = 1.0;  // the spring is within 0.1 % of rest long before
constexpr qreal shadowBlur = 16;
constexpr qreal shadowSigma = shadowBlur / 2;
constexpr qreal shadowPad = 3 * shadowSigma;

// Three box blurs of one channel approximate a Gaussian of the given sigma.
void boxBlurAlpha(QImage& image, qreal sigma) {
  const int width = image.width();
  const int height = image.height();
  const int radius = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3 + 1) / 2)));
  std::vector<int> line(size_t(std::max(width, height)));
  auto pass = [&](bool horizontal) {
    const int length = horizontal ? width : height;
    const int count = horizontal ? height : width;
    for (int c = 0; c < count; ++c) {
      auto at = [&](int i) -> uchar& {
        const int x = horizontal ? i : c;
        const int y = horizontal ? c : i;
        return image.scanLine(y)[x];
      };
      for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
      int sum = 0;
      for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
      const int span = 2 * radius + 1;
      for (int i = 0; i < length; ++i) {
        at(i) = uchar(sum / span);
        const int out = i - radius;
        const int in = i + radius + 1;
        if (out >= 0) sum -= line[size_t(out)];
        if (in < length) sum += line[size_t(in)];
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

}  // namespace

void OverlaySurface::setRestartToken(const std::optional<Scheduler::TimePoint>& token, Scheduler::TimePoint now) {
  if (hasToken_ && token == token_) return;
  hasToken_ = true;
  token_ = token;
  play(now);
}

void OverlaySurface::play(Scheduler::TimePoint now) { start_ = now; }

qreal OverlaySurface::spring(double t) {
  if (t <= 0) return 0;
  const double omega = 2 * M_PI / springResponse;
  const double damped = omega * std::sqrt(1 - springDamping * springDamping);
  const double decay = std::exp(-springDamping * omega * t);
  return 1 - decay * (std::cos(damped * t) + springDamping * omega / damped * std::sin(damped * t));
}

OverlaySurface::Entrance OverlaySurface::entranceAt(Scheduler::TimePoint now, bool compositing) const {
  if (!compositing || !start_) return {};
  const double t = std::chrono::duration<double>(now - *start_).count();
  if (t >= entranceSeconds) return {};
  const qreal x = spring(t);
  return {std::clamp(x, qreal(0), qreal(1)), 0.985 + 0.015 * x, 5 * (1 - x)};
}

bool OverlaySurface::isAnimating(Scheduler::TimePoint now, bool compositing) const {
  return compositing && start_ && now - *start_ < std::chrono::duration<double>(entranceSeconds);
}

QPainterPath OverlaySurface::shape(const QRectF& surface, qreal cornerRadius) {
  QPainterPath path;
  path.addRoundedRect(surface, cornerRadius, cornerRadius);
  return path;
}

QRegion OverlaySurface::pixelShape(const QRect& surface, int cornerRadius) {
  const int r = std::clamp(cornerRadius, 0, std::min(surface.width(), surface.height()) / 2);
  QRegion region;
  for (int row = 0; row < surface.height(); ++row) {
    // How far the row's centre lies inside the corner's circle, vertically.
    const double fromTop = r - (row + 0.5);
    const double fromBottom = (row + 0.5) - (surface.height() - r);
    const double dy = std::max({fromTop, fromBottom, 0.0});
    // The first column whose centre lies inside the circle.
    const int inset = dy > 0 ? int(std::ceil(r - std::sqrt(std::max(0.0, double(r) * r - dy * dy)) - 0.5)) : 0;
    if (surface.width() - 2 * inset <= 0) continue;
    region += QRect(surface.left() + inset, surface.top() + row, surface.width() - 2 * inset, 1);
  }
  return region;
}

QRegion OverlaySurface::edgeOf(const QRegion& shape) {
  const QRegion inner =
      shape & shape.translated(1, 0) & shape.translated(-1, 0) & shape.translated(0, 1) & shape.translated(0, -1);
  return shape - inner;
}

QPointF OverlaySurface::shadowOffset() { return QPointF(-shadowPad, -shadowPad + 7); }

const QImage& OverlaySurface::shadow(QSizeF surface, qreal cornerRadius, qreal devicePixelRatio) {
  struct Key {
    int width, height, radius, scale;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return qHashMulti(0, k.width, k.height, k.radius, k.scale); }
  };
  static std::unordered_map<Key, QImage, KeyHash> cache;
  const Key key{int(std::lround(surface.width() * 100)), int(std::lround(surface.height() * 100)),
                int(std::lround(cornerRadius * 100)), int(std::lround(devicePixelRatio * 100))};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;

  const QSizeF logical(surface.width() + 2 * shadowPad, surface.height() + 2 * shadowPad);
  QImage alpha((logical * devicePixelRatio).toSize(), QImage::Format_Alpha8);
  alpha.fill(0);
  {
    QPainter p(&alpha);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(devicePixelRatio, devicePixelRatio);
    p.fillPath(shape(QRectF(QPointF(shadowPad, shadowPad), surface), cornerRadius), Qt::black);
  }
  boxBlurAlpha(alpha, shadowSigma * devicePixelRatio);
  QImage image(alpha.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setOpacity(0.34);
    p.drawImage(0, 0, alpha);
  }
  image.setDevicePixelRatio(devicePixelRatio);
  return cache.emplace(key, image).first->second;
}

const QImage& OverlaySurface::background(QSizeF surface, qreal cornerRadius, qreal devicePixelRatio, bool compositing,
                                         const QColor& fill, const QColor& border) {
  struct Key {
    int width, height, radius, scale;
    bool compositing;
    QRgb fill, border;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return qHashMulti(0, k.width, k.height, k.radius, k.scale, k.compositing, k.fill, k.border);
    }
  };
  static std::unordered_map<Key, QImage, KeyHash> cache;
  const Key key{int(std::lround(surface.width() * 100)),
                int(std::lround(surface.height() * 100)),
                int(std::lround(cornerRadius * 100)),
                int(std::lround(devicePixelRatio * 100)),
                compositing,
                fill.rgba(),
                border.rgba()};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // Styles, scales and the two appearances make a handful of entries; a palette that keeps
  // changing must not grow the cache for ever.
  if (cache.size() >= 16) cache.clear();

  const QSizeF logical(surface.width() + 2 * shadowPad, surface.height() + 2 * shadowPad + 7);
  QImage image((logical * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF local(QPointF(shadowPad, shadowPad), surface);
    if (!compositing) {
      // Opaque and cut to whole pixels: the fill and its edge on exactly the mask's pixels, so
      // the shape reads on a white window and on a black one alike, without a fringe at the
      // corners' steps.
      painter.setRenderHint(QPainter::Antialiasing, false);
      const QRegion pixels = pixelShape(local.toRect(), int(std::lround(cornerRadius)));
      painter.setClipRegion(pixels);
      painter.fillRect(local, fill);
      painter.setClipRegion(edgeOf(pixels));
      painter.fillRect(local, border);
      painter.end();
      return cache.emplace(key, image).first->second;
    }
    painter.drawImage(local.topLeft() + shadowOffset(), shadow(surface, cornerRadius, devicePixelRatio));
    painter.fillPath(shape(local, cornerRadius), fill);
    // The border runs along the inside edge.
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = 0.5;
    painter.drawRoundedRect(local.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
  }
  return cache.emplace(key, image).first->second;
}

void OverlaySurface::paint(QPainter& painter, const QRectF& surface, qreal cornerRadius, bool compositing,
                           const QWidget* widget) {
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // X11 gives no blur behind a window: the material is the window colour, translucent where a
  // compositor shows it and opaque where it cannot. Shadow, fill and border change only with
  // the style, the scale and the appearance, so they are drawn once into one image.
  QColor fill = SettingsTheme::color(SettingsColor::window, widget);
  if (compositing) fill = SettingsTheme::withOpacity(fill, 0.8);
  // Opaque, the translucent light border would vanish against a white window: the edge takes
  // the separator colour over the fill instead.
  const QColor border = compositing ? SettingsTheme::color(SettingsColor::overlayBorder, widget)
                                    : SettingsTheme::color(SettingsColor::border, widget);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !painter.transform().isIdentity());
  painter.drawImage(surface.topLeft() - QPointF(shadowPad, shadowPad),
                    background(surface.size(), cornerRadius, scale, compositing, fill, border));
  painter.restore();
}
