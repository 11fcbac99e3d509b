#pragma once
// The test desktop as the window manager and the other clients see it, over a connection of
// its own: EWMH properties, the window tree, the tray selection, and clicks and keys sent
// through XTest. Include after every Qt header: the X headers' macros clash with Qt's.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

class X11Desktop {
 public:
  X11Desktop() : display_(XOpenDisplay(nullptr)) {}
  // Another display than $DISPLAY (":7", say).
  explicit X11Desktop(const QByteArray& name) : display_(XOpenDisplay(name.constData())) {}
  ~X11Desktop() {
    if (display_) XCloseDisplay(display_);
  }
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;
  bool isOpen() const { return display_ != nullptr; }
  Window root() const { return DefaultRootWindow(display_); }

  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  QList<unsigned long> cardinals(Window window, const char* property, Atom type, long maxItems = 1024) const {
    QList<unsigned long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, atom(property), 0, maxItems, False, type, &actual, &format, &items, &after,
                           &data) == Success &&
        data && format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < items; ++i) values << longs[i];
    }
    if (data) XFree(data);
    return values;
  }
  bool hasProperty(Window window, const char* property) const {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, window, atom(property), 0, 1, False, AnyPropertyType, &actual,
                                          &format, &items, &after, &data) == Success &&
                       actual != 0;
    if (data) XFree(data);
    return found;
  }
  QString name(Window window) const {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(display_, window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &actual,
                           &format, &items, &after, &data) == Success &&
        data && format == 8) {
      text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(items));
    }
    if (data) XFree(data);
    return text;
  }
  qint64 pid(Window window) const {
    const QList<unsigned long> values = cardinals(window, "_NET_WM_PID", XA_CARDINAL);
    return values.isEmpty() ? -1 : qint64(values.first());
  }
  bool viewable(Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
  }
  bool overrideRedirect(Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.override_redirect;
  }
  // The window's rectangle in root coordinates.
  QRect rootGeometry(Window window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
  }
  Window parent(Window window) const {
    Window rootReturn = 0, parentReturn = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, window, &rootReturn, &parentReturn, &children, &count)) return 0;
    if (children) XFree(children);
    return parentReturn;
  }
  // Every window below `from`, depth first.
  QList<Window> tree(Window from) const {
    QList<Window> all;
    Window rootReturn = 0, parentReturn = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, from, &rootReturn, &parentReturn, &children, &count)) return all;
    for (unsigned int i = 0; i < count; ++i) {
      all << children[i];
      all << tree(children[i]);
    }
    if (children) XFree(children);
    return all;
  }
  Window activeWindow() const {
    const QList<unsigned long> values = cardinals(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return values.isEmpty() ? 0 : Window(values.first());
  }
  QList<unsigned long> stacking() const { return cardinals(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW); }
  Window trayOwner() const { return XGetSelectionOwner(display_, atom("_NET_SYSTEM_TRAY_S0")); }

  void click(QPoint at) {
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  void key(const char* keysym) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }
  void sync() const { XSync(display_, False); }
  // What the screen shows in `rect` (root coordinates), as opaque RGB.
  QImage grab(QRect rect) const {
    XImage* image = XGetImage(display_, root(), rect.x(), rect.y(), unsigned(rect.width()), unsigned(rect.height()),
                              AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y)
      for (int x = 0; x < rect.width(); ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        out.setPixel(x, y, qRgb(int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)));
      }
    XDestroyImage(image);
    return out;
  }
  // Whether another client holds the pointer (an open popup does).
  bool pointerGrabbed() const {
    const int result =
        XGrabPointer(display_, root(), False, 0, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    if (result == GrabSuccess) XUngrabPointer(display_, CurrentTime);
    XSync(display_, False);
    return result == AlreadyGrabbed;
  }

  // The mapped, managed windows of one process that carry the title.
  QList<Window> clientWindows(qint64 pid, const QString& title) const {
    QList<Window> found;
    for (unsigned long w : cardinals(root(), "_NET_CLIENT_LIST", XA_WINDOW))
      if (this->pid(w) == pid && name(w) == title && viewable(w)) found << w;
    return found;
  }
  // The mapped override-redirect windows of one process straight on the root window (its
  // overlay, an open menu).
  QList<Window> overrideRedirectWindows(qint64 pid) const {
    QList<Window> found;
    for (Window w : tree(root()))
      if (parent(w) == root() && this->pid(w) == pid && overrideRedirect(w) && viewable(w)) found << w;
    return found;
  }

 private:
  Display* display_;
};

