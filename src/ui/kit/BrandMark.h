#pragma once
// The application's brand mark: a monochrome mask of 30 × 20 device-independent pixels with
// one bitmap per screen scale, shown in the tray and used as the last fallback of the
// application icon. Callers tint their copy; the shared mark is built once and never changes.
#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QPainter;
class QRectF;
class QWidget;

// One copy of the mark at a size: `icon` is the mask (null when no bitmap of the mark loaded),
// `size` is in device-independent pixels.
struct BrandImage {
  QIcon icon;
  QSizeF size;

  // The mark at `devicePixelRatio`, its shape filled with `color`; transparent when there is
  // no mark. The image carries the ratio, so it is `size` device-independent pixels large.
  QImage render(const QColor& color, qreal devicePixelRatio) const;
};

namespace BrandMark {
inline constexpr QSizeF designSize{30, 20};

// The resource names, one per scale, in the order they are tried.
inline const QStringList resourceNames{QStringLiteral("MenuBarIcon"), QStringLiteral("MenuBarIcon@2x"),
                                       QStringLiteral("MenuBarIcon@3x")};

// Reads one bitmap of the mark by resource name; none when it is missing or unreadable.
using Lookup = std::function<std::optional<QByteArray>(const QString& name)>;

// The app's own resources: ":/<name>.png".
std::optional<QByteArray> resourceLookup(const QString& name);

// Every bitmap the lookup finds that decodes, each drawn at the design size, in one mask
// icon; none when no bitmap decodes.
std::optional<QIcon> buildTemplate(const Lookup& lookup);

// A copy of the process's mark (built from the resources on first use) at the design size, or
// at `width` with the design's 3 : 2 ratio.
BrandImage image();
BrandImage image(qreal width);

// The same over a given mark, which lets tests choose what the lookup found.
BrandImage image(qreal width, const std::optional<QIcon>& mark);

// The sizes of the application icon (the mark on its tile) that windows carry, each one bitmap
// ":/icons/lorvane-<size>.png" (the desktop's icon theme holds the same files, and a 512 one).
// Every window of ours, menus included, sends all of them to the X server, so they stop at 256.
inline constexpr int applicationIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The application icon from the resources, one pixmap per size above; null when none loads.
QIcon applicationIcon();

// The application's icon `side` wide for a widget's screen, the first that exists: the window
// icon, the image at `resource`, the mark tinted with the widget's accent (the light accent
// without a widget). Worked out again on every call.
QImage applicationImage(const QWidget* context, int side, const QString& resource = QStringLiteral(":/AppIcon.png"));

// Draws an image as large as fits in `frame`, centred: a square icon fills a square frame, the
// 3 : 2 mark keeps its shape.
void paintCentred(QPainter& painter, const QRectF& frame, const QImage& image);
}  // namespace BrandMark
