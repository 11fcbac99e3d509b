#pragma once
// The running applications and the desktop around them: which one is frontmost, bringing
// one to the front, opening links and files, relaunching this app, opening the desktop's
// own settings panels.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// An image read from its source the first time it is asked for, then kept; every copy of the
// value that holds it shares the one read. Safe from any thread.
class LazyImage {
 public:
  // read gives the PNG-encoded image, empty when there is none (any more).
  explicit LazyImage(std::function<QByteArray()> read) : read_(std::move(read)) {}
  QByteArray png() const {
    std::call_once(once_, [this] {
      png_ = read_();
      read_ = nullptr;
    });
    return png_;
  }

 private:
  mutable std::once_flag once_;
  mutable std::function<QByteArray()> read_;
  mutable QByteArray png_;
};

// An application's icon, kept free of Qt Gui so that the model can carry it. A view turns it
// into a QIcon: the window's own image when there is one (QPixmap::loadFromData(png())),
// otherwise QIcon::fromTheme(themeName) (an absolute path in themeName is a file). The
// window's image is read and encoded only when png() is first called, since most readers of
// the frontmost application never show its icon.
struct AppIcon {
  QString themeName;                  // the desktop entry's Icon= value; empty when unknown
  std::shared_ptr<LazyImage> window;  // the window's own icon; none when the window named none

  // The window's own icon, PNG-encoded; empty when it has none or its window has gone since.
  QByteArray png() const { return window ? window->png() : QByteArray(); }
  bool isNull() const { return themeName.isEmpty() && !window; }
};

struct RunningApplication {
  qint64 pid = 0;
  QString bundleIdentifier;  // bundle-style: "com.microsoft.VSCode"; empty when unknown
  QString localizedName;
  AppIcon icon;
  // The folder the executable was started from ("/usr/share/code"); empty when unknown.
  // AppIdentity::isElectron(bundleURL) tells an Electron app by what this folder holds.
  QString bundleURL;
  quint64 windowId = 0;  // the window that was active when this was read; 0 when none

  // The same application: same process. A window whose process is unknown (pid 0) is only
  // the same as itself, so two such apps never pass for one.
  bool operator==(const RunningApplication& other) const {
    return pid == other.pid && (pid != 0 || windowId == other.windowId);
  }
  bool operator!=(const RunningApplication& other) const { return !(*this == other); }
};

// The desktop's settings panels that the app points the user to.
enum class SettingsPanel { sound, keyboard, accessibility };

class Workspace {
 public:
  virtual ~Workspace() = default;
  // The application owning the active window; none when no window is active.
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  virtual RunningApplication currentApplication() = 0;  // this process
  // The active window's frame on the desktop, the window manager's decorations included, in
  // the display's own pixels; none when no window is active or the desktop cannot tell. It
  // asks once and never waits, so that the overlay can place itself as a dictation starts.
  virtual std::optional<QRect> frontmostWindowFrame() { return std::nullopt; }
  // The title of the application's focused (or active) window; empty when none.
  virtual QString windowTitle(const RunningApplication& app) = 0;
  // Asks the window manager to bring one of the application's windows to the front; true
  // when the request was sent. It does not wait for the window manager to act.
  virtual bool activate(const RunningApplication& app) = 0;
  virtual bool isRunning(const RunningApplication& app) = 0;
  virtual bool openUrl(const QUrl& url) = 0;
  // Shows the file in the file manager (selected where the file manager can do that);
  // false when the file does not exist or nothing could show it.
  virtual bool revealFile(const QString& path) = 0;
  // Starts a new instance of this app with the same arguments; the caller then quits.
  virtual bool launchNewInstance() = 0;
  // Opens the desktop's own settings at that panel; false when this desktop has none.
  virtual bool openSettings(SettingsPanel panel) = 0;
};
