#include "linux/X11Compositor.h"

#include "linux/XcbQueries.h"

bool x11CompositorActive() {
  using namespace XcbQueries;
  xcb_connection_t* connection = qtXcbConnection();
  return connection && selectionOwner(connection, screenSelection("_NET_WM_CM_S")) != XCB_WINDOW_NONE;
}
