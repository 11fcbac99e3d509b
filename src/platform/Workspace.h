#pragma once
// The running applications and the desktop around them: which one is frontmost, bringing
// one to the front, opening links and files, relaunching this app.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

struct RunningApplication {
  qint64 pid = 0;
  QString bundleIdentifier;  // bundle-style: "com.microsoft.VSCode"; empty when unknown
  QString localizedName;
  QByteArray icon;  // image data (PNG); the core library links no Qt Gui
  QString bundleURL;  // the executable or install folder; empty when unknown
  quint64 windowId = 0;  // the window that was active when this was read; 0 when none

  // The same application: same process.
  bool operator==(const RunningApplication& other) const { return pid == other.pid; }
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  virtual RunningApplication currentApplication() = 0;  // this process
  // The title of the application's focused (or active) window; empty when none.
  virtual QString windowTitle(const RunningApplication& app) = 0;
  virtual bool activate(const RunningApplication& app) = 0;
  virtual bool isRunning(const RunningApplication& app) = 0;
  virtual bool openUrl(const QUrl& url) = 0;
  virtual bool revealFile(const QString& path) = 0;
  // Starts a new instance of this app; the caller then quits.
  virtual bool launchNewInstance() = 0;
};
