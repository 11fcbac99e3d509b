#include "linux/X11DisplayCheck.h"

#include <X11/Xlib.h>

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
