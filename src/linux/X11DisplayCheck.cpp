#include "linux/X11DisplayCheck.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <xcb/xcb.h>

std::optional<QString> x11DisplayProblem(const QByteArray& display) {
  static const QString why =
      QStringLiteral("Lorvane needs an X11 display, and %1; on Wayland it runs only through Xwayland.");
  if (display.isEmpty()) return why.arg(QStringLiteral("DISPLAY is not set"));
  Display* connection = XOpenDisplay(display.constData());
  if (!connection)
    return why.arg(QStringLiteral("the display %1 does not answer").arg(QString::fromLocal8Bit(display)));
  XCloseDisplay(connection);
  return std::nullopt;
}

int x11DefaultScreen() {
  int screen = 0;
  const QByteArray display = qgetenv("DISPLAY");
  if (!display.isEmpty()) {
    char* host = nullptr;
    int number = 0;
    if (xcb_parse_display(display.constData(), &host, &number, &screen) == 0) screen = 0;
    std::free(host);
  }
  return screen;
}
