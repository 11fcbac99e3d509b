#pragma once
// The workspace on an X11 desktop: the frontmost application from the window manager's EWMH
// properties (_NET_ACTIVE_WINDOW, _NET_WM_PID, WM_CLASS, _NET_WM_NAME) and /proc, names and
// icons from the desktop entries, activation through the window manager, links and files
// through the desktop's handlers. Xlib on a connection of its own; safe from any thread.
#include <memory>

#include "core/platform/Workspace.h"

class X11Workspace : public Workspace {
 public:
  // Connects to $DISPLAY; without a display every query answers "none".
  X11Workspace();
  ~X11Workspace() override;
  X11Workspace(const X11Workspace&) = delete;
  X11Workspace& operator=(const X11Workspace&) = delete;

  bool isConnected() const;

  std::optional<RunningApplication> frontmostApplication() override;
  RunningApplication currentApplication() override;
  // From the active window's position on the root window and its _NET_FRAME_EXTENTS; none for
  // a desktop window (it spans every monitor) or one that is not mapped.
  std::optional<QRect> frontmostWindowFrame() override;
  QString windowTitle(const RunningApplication& app) override;
  bool activate(const RunningApplication& app) override;
  bool isRunning(const RunningApplication& app) override;
  bool openUrl(const QUrl& url) override;
  bool revealFile(const QString& path) override;
  bool launchNewInstance() override;
  bool openSettings(SettingsPanel panel) override;

  // The application owning one window (a client window, as _NET_CLIENT_LIST lists them).
  std::optional<RunningApplication> applicationOfWindow(quint64 window);

 private:
  struct Impl;
  std::shared_ptr<Impl> d;  // shared with the icons handed out, which read their image later
};
