#include "linux/X11TrayPanel.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <array>
#include <cstdlib>
#include <functional>
#include <xcb/xcb.h>

#include "linux/XcbQueries.h"

namespace {

using XcbQueries::internAtom;
using XcbQueries::reply;

// Four CARDINALs per colour, three of them (red, green, blue in 16 bits) for each of the
// normal, error, warning and success colours; the first is the icons' own.
std::optional<QColor> publishedForeground(xcb_connection_t* connection, xcb_window_t tray) {
  const xcb_atom_t colors = internAtom(connection, "_NET_SYSTEM_TRAY_COLORS", true);
  if (colors == XCB_ATOM_NONE) return std::nullopt;
  auto property = reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, tray, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr));
  if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < int(3 * sizeof(uint32_t)))
    return std::nullopt;
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
  return QColor::fromRgba64(quint16(values[0]), quint16(values[1]), quint16(values[2]));
}

const xcb_visualtype_t* visualType(xcb_connection_t* connection, xcb_visualid_t id) {
  for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots))
    for (auto depths = xcb_screen_allowed_depths_iterator(roots.data); depths.rem; xcb_depth_next(&depths))
      for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
        if (visuals.data->visual_id == id) return visuals.data;
  return nullptr;
}

int bitsPerPixel(xcb_connection_t* connection, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
    if (formats.data->depth == depth) return formats.data->bits_per_pixel;
  return 0;
}

int shiftOf(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

double scaled(uint32_t pixel, uint32_t mask) {
  return mask ? double((pixel & mask) >> shiftOf(mask)) / double(mask >> shiftOf(mask)) : 0.0;
}

// The colour that fills most of the window: icons cover little of a tray, and where they are
// transparent the panel shows through. Pixels are counted in buckets of 4 bits per channel;
// the answer is the mean of the fullest bucket.
std::optional<QColor> dominantBackground(xcb_connection_t* connection, xcb_window_t tray) {
  auto geometry = reply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, tray), nullptr));
  auto attributes =
      reply(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, tray), nullptr));
  if (!geometry || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  if (geometry->width == 0 || geometry->height == 0) return std::nullopt;
  const xcb_visualtype_t* visual = visualType(connection, attributes->visual);
  if (!visual || (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
    return std::nullopt;
  if (bitsPerPixel(connection, geometry->depth) != 32) return std::nullopt;

  // A long panel is read in part: its first 512 × 64 pixels hold the same ground.
  const uint16_t width = std::min<uint16_t>(geometry->width, 512);
  const uint16_t height = std::min<uint16_t>(geometry->height, 64);
  xcb_generic_error_t* error = nullptr;
  auto image = reply(xcb_get_image_reply(
      connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, tray, 0, 0, width, height, ~0u), &error));
  std::free(error);
  if (!image) return std::nullopt;
  const int length = xcb_get_image_data_length(image.get());
  const uint8_t* data = xcb_get_image_data(image.get());
  const bool msbFirst = xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;

  struct Bucket {
    int count = 0;
    double r = 0, g = 0, b = 0;
  };
  std::array<Bucket, 4096> buckets{};
  for (int offset = 0; offset + 4 <= length; offset += 4) {
    const uint8_t* p = data + offset;
    const uint32_t pixel = msbFirst ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                                    : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    const double r = scaled(pixel, visual->red_mask);
    const double g = scaled(pixel, visual->green_mask);
    const double b = scaled(pixel, visual->blue_mask);
    Bucket& bucket = buckets[(int(r * 15.0 + 0.5) << 8) | (int(g * 15.0 + 0.5) << 4) | int(b * 15.0 + 0.5)];
    bucket.count += 1;
    bucket.r += r;
    bucket.g += g;
    bucket.b += b;
  }
  const Bucket* fullest = &buckets[0];
  for (const Bucket& bucket : buckets)
    if (bucket.count > fullest->count) fullest = &bucket;
  if (fullest->count == 0) return std::nullopt;
  return QColor::fromRgbF(float(fullest->r / fullest->count), float(fullest->g / fullest->count),
                          float(fullest->b / fullest->count));
}

bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  auto answer = reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
  return answer && answer->type != XCB_ATOM_NONE;
}

// The window of ours that a tray has embedded (Qt marks its tray icon with _XEMBED_INFO), and
// from it the outermost window below the root: the panel it sits on, as the screen shows it.
// None while no tray has taken the icon in.
std::optional<xcb_window_t> panelOfOurIcon(xcb_connection_t* connection) {
  const xcb_atom_t embed = internAtom(connection, "_XEMBED_INFO", true);
  if (embed == XCB_ATOM_NONE) return std::nullopt;
  for (QWindow* window : QGuiApplication::allWindows()) {
    if (!window->handle()) continue;
    const auto icon = xcb_window_t(window->winId());
    if (!hasProperty(connection, icon, embed)) continue;
    xcb_window_t current = icon;
    for (int depth = 0; depth < 32; ++depth) {
      auto tree = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
      if (!tree || tree->parent == XCB_WINDOW_NONE) break;
      if (tree->parent == tree->root) {
        if (current != icon) return current;
        break;
      }
      current = tree->parent;
    }
  }
  return std::nullopt;
}

// Our icon's window being taken into a tray (or out of it, when the tray goes) changes what
// the panel under it is.
class ReparentFilter final : public QAbstractNativeEventFilter {
 public:
  explicit ReparentFilter(std::function<void()> changed) : changed_(std::move(changed)) {}
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_REPARENT_NOTIFY) return false;
    const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
    for (QWindow* window : QGuiApplication::allWindows())
      if (window->handle() && xcb_window_t(window->winId()) == reparent->window) {
        // After Qt has handled the event itself.
        QMetaObject::invokeMethod(qGuiApp, changed_, Qt::QueuedConnection);
        break;
      }
    return false;
  }

 private:
  std::function<void()> changed_;
};

}  // namespace

TrayPanel x11TrayPanel() { return x11TrayPanel(XcbQueries::screenSelection("_NET_SYSTEM_TRAY_S")); }

TrayPanel x11TrayPanel(const QByteArray& selection) {
  xcb_connection_t* connection = XcbQueries::qtXcbConnection();
  if (!connection) return {};
  const xcb_window_t owner = XcbQueries::selectionOwner(connection, selection);
  if (owner == XCB_WINDOW_NONE) return {};
  // Many trays own the selection with a hidden window and show their icons in another one;
  // once our icon is in, its panel is known for certain.
  const std::optional<xcb_window_t> panel = panelOfOurIcon(connection);
  return TrayPanel{publishedForeground(connection, owner), dominantBackground(connection, panel.value_or(owner))};
}

void x11WatchTrayPanel(std::function<void()> changed) {
  if (!XcbQueries::qtXcbConnection()) return;
  // One filter for the whole run; a new watch replaces it.
  static ReparentFilter* filter = nullptr;
  if (filter) {
    qApp->removeNativeEventFilter(filter);
    delete filter;
  }
  filter = new ReparentFilter(std::move(changed));
  qApp->installNativeEventFilter(filter);
}
