#pragma once
// Reads the XEmbed system tray of the display's default screen, the one that owns the
// selection _NET_SYSTEM_TRAY_S<n>: the icon colour some panels publish on that window in
// _NET_SYSTEM_TRAY_COLORS, and the colour that fills most of the panel its icons are drawn
// over: the panel that holds our own embedded icon, else the owner's window itself. Asked on
// Qt's own X connection; an empty answer on any other platform, with no tray, or when the
// panel cannot be read (not mapped, say).
#include <QByteArray>
#include <functional>

#include "core/platform/TrayPanel.h"

TrayPanel x11TrayPanel();

// The same for the tray that owns `selection`, which lets tests stand up a tray of their own.
TrayPanel x11TrayPanel(const QByteArray& selection);

// Calls `changed` (on the main thread, after Qt has seen the event) whenever a tray takes one
// of our windows in or lets it go; the call replaces the previous one's watch.
void x11WatchTrayPanel(std::function<void()> changed);
