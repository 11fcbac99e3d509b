#pragma once
// Who a Linux application is, told in the bundle-style identifiers the rest of the app works
// with. One table: an app that also exists on the other desktop platform gets that platform's
// real identifier ("code" → "com.microsoft.VSCode"); a Linux-only app gets the identifier of
// its closest counterpart of the same kind (GNOME Terminal → the system terminal,
// "com.apple.Terminal"; Evolution → "com.apple.mail"; gedit → "com.apple.TextEdit"); anything
// else a stable "linux.<name>" of its own.
#include <QString>
#include <QStringList>

// What the desktop tells about an application's window and process.
struct LinuxAppIdentity {
  QString wmInstance;       // WM_CLASS instance (res_name): "Navigator", "gnome-terminal-server"
  QString wmClass;          // WM_CLASS class (res_class): "firefox", "Gnome-terminal"
  QString desktopId;        // desktop entry id, with or without ".desktop": "org.gnome.Nautilus"
  QString executable;       // /proc/PID/exe (a path or a bare name)
  QStringList commandLine;  // /proc/PID/cmdline
};

namespace AppIdentity {

// This app's own identifier.
QString ownBundleIdentifier();

// The bundle-style identifier of the application; empty only when every field is empty.
QString bundleIdentifier(const LinuxAppIdentity& identity);

// Whether the application is a terminal emulator (one of the table's terminals, told the same
// way as bundleIdentifier tells it): terminals paste with Ctrl+Shift+V, not Ctrl+V.
bool isTerminal(const LinuxAppIdentity& identity);

// Whether the install folder holds an Electron app: resources/app.asar, an unpacked
// resources/app/package.json, or an Electron runtime of its own (resources/default_app.asar,
// resources/electron.asar, an "electron" executable) that runs an app handed to it on the
// command line. Reads the file system on every call; an empty folder gives false.
bool isElectron(const QString& installFolder);

}  // namespace AppIdentity
