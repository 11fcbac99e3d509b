#pragma once
// Questions put to the X server over Qt's own xcb connection, for the backings that read the
// desktop through it rather than through a connection of their own. Each one waits for its
// answer.
#include <QByteArray>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace XcbQueries {

// An xcb reply, freed with the C library's free() as xcb requires.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* value) {
  return Reply<T>(value, &std::free);
}

// Qt's connection to the X server; null without a QGuiApplication on the xcb platform.
xcb_connection_t* qtXcbConnection();

// The atom of `name`; with onlyIfExists, none when no client has ever interned it (and the
// server makes none). None too when the server gives no answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name, bool onlyIfExists);

// The window that owns the selection `name`; none when nobody owns it. A name never interned
// was never owned: it is looked up without being created.
xcb_window_t selectionOwner(xcb_connection_t* connection, const QByteArray& name);

// The screen number that DISPLAY names (":0.1" names 1), 0 when it names none.
int x11DefaultScreen();

// The "_S<screen>" selections of the compositor and the tray are per screen: `prefix` followed
// by the number of the screen DISPLAY names ("_NET_WM_CM_S" gives "_NET_WM_CM_S0").
QByteArray screenSelection(const QByteArray& prefix);

}  // namespace XcbQueries
