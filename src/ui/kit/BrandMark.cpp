#include "ui/kit/BrandMark.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <cmath>

#include "ui/kit/SettingsTheme.h"

QImage BrandImage::render(const QColor& color, qreal devicePixelRatio) const {
  const QSize pixels(std::ceil(size.width() * devicePixelRatio), std::ceil(size.height() * devicePixelRatio));
  QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(devicePixelRatio);
  out.fill(Qt::transparent);
  if (icon.isNull() || pixels.isEmpty()) return out;
  const QPixmap mask = icon.pixmap(size.toSize().expandedTo(QSize(1, 1)), devicePixelRatio);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(QRectF(QPointF(0, 0), size), mask, QRectF(mask.rect()));
  // Only the mask's alpha counts: its shape takes the colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(QPointF(0, 0), size), color);
  return out;
}

// The resources live in a static library: nothing would pull them into the program unless
// their initialiser is named (and it must be named outside any namespace).
static void loadResources() { Q_INIT_RESOURCE(resources); }

namespace BrandMark {

std::optional<QByteArray> resourceLookup(const QString& name) {
  static const bool loaded = (loadResources(), true);
  Q_UNUSED(loaded);
  QFile file(QStringLiteral(":/%1.png").arg(name));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

std::optional<QIcon> buildTemplate(const Lookup& lookup) {
  QIcon icon;
  bool any = false;
  for (const QString& name : resourceNames) {
    const std::optional<QByteArray> data = lookup(name);
    if (!data) continue;
    QPixmap bitmap;
    if (!bitmap.loadFromData(*data) || bitmap.isNull()) continue;
    // Whatever its pixel size, each bitmap covers the design size: its scale is its width over 30.
    bitmap.setDevicePixelRatio(bitmap.width() / designSize.width());
    icon.addPixmap(bitmap);
    any = true;
  }
  if (!any) return std::nullopt;
  icon.setIsMask(true);
  return icon;
}

QIcon applicationIcon() {
  static const bool loaded = (loadResources(), true);
  Q_UNUSED(loaded);
  QIcon icon;
  for (const int size : applicationIconSizes) {
    const QPixmap bitmap(QStringLiteral(":/icons/lorvane-%1.png").arg(size));
    if (!bitmap.isNull()) icon.addPixmap(bitmap);
  }
  return icon;
}

BrandImage image() { return image(designSize.width()); }

BrandImage image(qreal width) {
  static const std::optional<QIcon> mark = buildTemplate(resourceLookup);
  return image(width, mark);
}

BrandImage image(qreal width, const std::optional<QIcon>& mark) {
  const QSizeF size(width, width * designSize.height() / designSize.width());
  return BrandImage{mark.value_or(QIcon()), size};
}

QImage applicationImage(const QWidget* context, int side, const QString& resource) {
  const qreal ratio = context ? context->devicePixelRatioF() : 1.0;
  const QIcon windowIcon = QGuiApplication::windowIcon();
  if (!windowIcon.isNull()) {
    const QImage image = windowIcon.pixmap(QSize(side, side), ratio).toImage();
    if (!image.isNull()) return image;
  }
  QImage own(resource);
  if (!own.isNull()) {
    own = own.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    own.setDevicePixelRatio(ratio);
    return own;
  }
  const QColor accent = context ? SettingsTheme::color(SettingsColor::accent, context)
                                : SettingsTheme::color(SettingsColor::accent, false);
  return image(side).render(accent, ratio);
}

void paintCentred(QPainter& painter, const QRectF& frame, const QImage& image) {
  QRectF target(QPointF(0, 0), image.deviceIndependentSize().scaled(frame.size(), Qt::KeepAspectRatio));
  target.moveCenter(frame.center());
  painter.drawImage(target, image);
}

}  // namespace BrandMark
