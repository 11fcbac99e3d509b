#include "linux/XcbQueries.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace XcbQueries {

xcb_connection_t* qtXcbConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name, bool onlyIfExists) {
  auto answer = reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, uint16_t(name.size()), name.constData()), nullptr));
  return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t selectionOwner(xcb_connection_t* connection, const QByteArray& name) {
  const xcb_atom_t selection = internAtom(connection, name, true);
  if (selection == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
  auto owner =
      reply(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
  return owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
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

QByteArray screenSelection(const QByteArray& prefix) { return prefix + QByteArray::number(x11DefaultScreen()); }

}  // namespace XcbQueries
