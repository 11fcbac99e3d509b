#pragma once
// Presses and releases keys through XTest, one key at a time and exactly as asked: the right
// modifier keys stay right ones, a release is sent once. (xdotool presses the left key for a
// right-side modifier and releases twice.) Include after every Qt header: the X headers'
// macros are undefined at the end of this one.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

class XTestInjector {
 public:
  XTestInjector() : display_(XOpenDisplay(nullptr)) {}
  ~XTestInjector() {
    if (display_) XCloseDisplay(display_);
  }
  XTestInjector(const XTestInjector&) = delete;
  XTestInjector& operator=(const XTestInjector&) = delete;

  bool isOpen() const { return display_ != nullptr; }

  // The keycode of a keysym name ("Alt_R", "k", "F5"), 0 when the keymap lacks it.
  unsigned keycode(const QString& keysymName) const {
    const KeySym keysym = XStringToKeysym(keysymName.toLatin1().constData());
    return keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
  }

  // Sends one press or release and waits until the server has taken it.
  bool send(const QString& keysymName, bool down) {
    const unsigned code = keycode(keysymName);
    if (code == 0) return false;
    XTestFakeKeyEvent(display_, code, down ? 1 : 0, 0);
    XSync(display_, 0);
    return true;
  }
  bool press(const QString& keysymName) { return send(keysymName, true); }
  bool release(const QString& keysymName) { return send(keysymName, false); }

  // Runs steps of the form "+name" (press) and "-name" (release).
  bool run(const QStringList& steps) {
    for (const QString& step : steps) {
      if (step.size() < 2 || !send(step.mid(1), step.front() == QLatin1Char('+'))) return false;
    }
    return true;
  }

 private:
  Display* display_;
};

#undef None
#undef Bool
#undef Status
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef Always
#undef Success
#undef Unsorted
#undef GrayScale
#undef CursorShape
#undef FontChange
