#include "linux/X11Workspace.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/platform/AppIdentity.h"
#include "core/platform/DesktopEntries.h"
#include "core/platform/Log.h"
#include "linux/LinuxHandles.h"
#include "linux/X11ErrorTrap.h"

// Xlib last: its macros (None, Bool, Status) would clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

using LinuxHandles::Owned;

QString readLink(const QString& path, int* error = nullptr) {
  QByteArray buf(4096, Qt::Uninitialized);
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf.data(), size_t(buf.size()));
  if (n < 0) {
    if (error) *error = errno;
    return {};
  }
  if (error) *error = 0;
  return QFile::decodeName(buf.left(n));
}

QString withoutDeletedMark(QString path) {
  if (path.endsWith(QLatin1String(" (deleted)"))) path.chop(10);
  return path;
}

QStringList commandLineOf(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList args;
  const QByteArray all = f.read(1 << 16);
  for (const QByteArray& a : all.split('\0')) {
    if (!a.isEmpty()) args << QString::fromLocal8Bit(a);
  }
  return args;
}

QString hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return QString::fromLocal8Bit(buf);
}

}  // namespace

struct X11Workspace::Impl : std::enable_shared_from_this<X11Workspace::Impl> {
  std::mutex mutex;
  Display* display = nullptr;
  // A window can vanish between two requests: its errors are expected here.
  X11ErrorTrap::Registration trap;
  Window root = 0;
  Atom netActiveWindow = 0, netWmPid = 0, netWmName = 0, utf8String = 0, netWmIcon = 0, netClientList = 0,
       netClientListStacking = 0, gtkApplicationId = 0, kdeDesktopFile = 0, compoundText = 0, netFrameExtents = 0,
       netWmWindowType = 0, netWmWindowTypeDesktop = 0;
  QString host = hostName();
  DesktopEntries entries = DesktopEntries::standard();

  // One property; none when the window or the property is missing.
  struct Property {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    QByteArray bytes;  // items of 8 bits; of 16 bits as short; of 32 bits as long (Xlib's layout)
  };
  std::optional<Property> property(Window w, Atom name, long maxLongs = 1 << 16) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, w, name, 0, maxLongs, False, AnyPropertyType, &type, &format, &items,
                                      &after, &data);
    const Owned<unsigned char, XFree> owned(data);
    if (rc != Success || type == None) return std::nullopt;
    const int unit = format == 8 ? 1 : format == 16 ? int(sizeof(short)) : int(sizeof(long));
    return Property{type, format, items, QByteArray(reinterpret_cast<const char*>(data), qsizetype(items) * unit)};
  }

  std::vector<unsigned long> cardinals(Window w, Atom name, long maxLongs = 1 << 16) {
    const auto p = property(w, name, maxLongs);
    if (!p || p->format != 32) return {};
    std::vector<unsigned long> v(p->items);
    memcpy(v.data(), p->bytes.constData(), p->items * sizeof(long));
    return v;
  }

  QString text(Window w, Atom name) {
    const auto p = property(w, name);
    if (!p || p->format != 8) return {};
    if (p->type == utf8String) return QString::fromUtf8(p->bytes);
    if (p->type == XA_STRING) return QString::fromLatin1(p->bytes);
    if (p->type != compoundText) return {};
    XTextProperty tp{reinterpret_cast<unsigned char*>(const_cast<char*>(p->bytes.constData())), p->type, 8, p->items};
    char** list = nullptr;
    int count = 0;
    QString out;
    if (Xutf8TextPropertyToTextList(display, &tp, &list, &count) >= Success && list) {
      const Owned<char*, XFreeStringList> owned(list);
      for (int i = 0; i < count; ++i) out += QString::fromUtf8(list[i]);
    }
    return out;
  }

  Window activeWindow() {
    const auto v = cardinals(root, netActiveWindow, 1);
    return v.empty() ? 0 : Window(v[0]);
  }

  bool exists(Window w) {
    XWindowAttributes attrs;
    return w != 0 && XGetWindowAttributes(display, w, &attrs) != 0;
  }

  // The process of a window when it runs on this machine: a remote client's pid means nothing here.
  qint64 localPid(Window w) {
    const auto v = cardinals(w, netWmPid, 1);
    if (v.empty() || v[0] == 0) return 0;
    const QString machine = text(w, XA_WM_CLIENT_MACHINE);
    if (!machine.isEmpty() && !host.isEmpty() && machine.compare(host, Qt::CaseInsensitive) != 0) return 0;
    return qint64(v[0]);
  }

  QString title(Window w) {
    QString t = text(w, netWmName);
    if (t.isEmpty()) t = text(w, XA_WM_NAME);
    return t;
  }

  bool belongs(Window w, const RunningApplication& app) {
    if (app.pid > 0) return localPid(w) == app.pid;
    return w == Window(app.windowId);
  }

  // The topmost client window of the application.
  Window windowOf(const RunningApplication& app) {
    if (app.windowId && exists(Window(app.windowId)) && belongs(Window(app.windowId), app)) return Window(app.windowId);
    if (app.pid <= 0) return 0;
    auto clients = cardinals(root, netClientListStacking);  // bottom to top
    if (clients.empty()) clients = cardinals(root, netClientList);
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
      if (localPid(Window(*it)) == app.pid) return Window(*it);
    }
    return 0;
  }

  bool hasProperty(Window w, Atom name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc =
        XGetWindowProperty(display, w, name, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
    const Owned<unsigned char, XFree> owned(data);
    return rc == Success && type != None;
  }

  // The window's own icon as PNG, read now; empty when the window or its icon has gone.
  QByteArray windowIcon(Window w) {
    std::vector<unsigned long> v;
    {
      std::lock_guard lock(mutex);
      if (!display) return {};
      v = cardinals(w, netWmIcon, 1 << 20);
    }
    return iconPng(v);
  }

  // _NET_WM_ICON's images as PNG: the smallest of at least 64 pixels, else the largest.
  static QByteArray iconPng(const std::vector<unsigned long>& v) {
    size_t best = 0, bestW = 0, bestH = 0;
    for (size_t i = 0; i + 2 <= v.size();) {
      const size_t width = v[i], height = v[i + 1];
      if (width == 0 || height == 0 || width > 1024 || height > 1024 || width * height > v.size() - i - 2) break;
      const size_t side = std::max(width, height), bestSide = std::max(bestW, bestH);
      const bool better = bestSide == 0 || (side >= 64 && (bestSide < 64 || side < bestSide)) ||
                          (side < 64 && bestSide < 64 && side > bestSide);
      if (better) {
        best = i;
        bestW = width;
        bestH = height;
      }
      i += 2 + width * height;
    }
    if (bestW == 0) return {};
    QImage image(int(bestW), int(bestH), QImage::Format_ARGB32);
    for (size_t y = 0; y < bestH; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
      for (size_t x = 0; x < bestW; ++x) line[x] = QRgb(v[best + 2 + y * bestW + x] & 0xffffffffUL);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
  }

  RunningApplication application(Window w) {
    RunningApplication app;
    app.windowId = w;
    LinuxAppIdentity id;
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display, w, &hint)) {
      const Owned<char, XFree> instance(hint.res_name), wmClass(hint.res_class);
      id.wmInstance = QString::fromLocal8Bit(hint.res_name);
      id.wmClass = QString::fromLocal8Bit(hint.res_class);
    }
    id.desktopId = text(w, gtkApplicationId);
    if (id.desktopId.isEmpty()) id.desktopId = text(w, kdeDesktopFile);
    app.pid = localPid(w);
    if (app.pid > 0) {
      id.executable = readLink(QStringLiteral("/proc/%1/exe").arg(app.pid));
      id.commandLine = commandLineOf(app.pid);
      const QString exe = withoutDeletedMark(id.executable);
      if (!exe.isEmpty()) app.bundleURL = QFileInfo(exe).absolutePath();
    }
    app.bundleIdentifier = AppIdentity::bundleIdentifier(id);
    const auto entry = entries.find(id);
    if (entry) {
      app.localizedName = entry->name;
      app.icon.themeName = entry->icon;
    } else if (!id.wmClass.isEmpty()) {
      app.localizedName = id.wmClass;
    } else {
      app.localizedName = QFileInfo(withoutDeletedMark(id.executable)).fileName();
    }
    // Only whether the window names an icon is asked now; its pixels are read and encoded
    // when a view first shows it, which most readers of the frontmost application never do.
    if (hasProperty(w, netWmIcon)) {
      app.icon.window = std::make_shared<LazyImage>([impl = weak_from_this(), w]() -> QByteArray {
        const std::shared_ptr<Impl> self = impl.lock();
        return self ? self->windowIcon(w) : QByteArray();
      });
    }
    return app;
  }
};

X11Workspace::X11Workspace() : d(std::make_shared<Impl>()) {
  d->display = XOpenDisplay(nullptr);
  if (!d->display) {
    qCWarning(lcPlatform) << "workspace: cannot open the X display; no frontmost application will be known";
    return;
  }
  d->trap =
      X11ErrorTrap::Registration(d->display, QStringLiteral("workspace"), lcPlatform(), X11ErrorTrap::Errors::expected);
  d->root = DefaultRootWindow(d->display);
  auto atom = [&](const char* name) { return XInternAtom(d->display, name, False); };
  d->netActiveWindow = atom("_NET_ACTIVE_WINDOW");
  d->netWmPid = atom("_NET_WM_PID");
  d->netWmName = atom("_NET_WM_NAME");
  d->utf8String = atom("UTF8_STRING");
  d->netWmIcon = atom("_NET_WM_ICON");
  d->netClientList = atom("_NET_CLIENT_LIST");
  d->netClientListStacking = atom("_NET_CLIENT_LIST_STACKING");
  d->gtkApplicationId = atom("_GTK_APPLICATION_ID");
  d->kdeDesktopFile = atom("_KDE_NET_WM_DESKTOP_FILE");
  d->compoundText = atom("COMPOUND_TEXT");
  d->netFrameExtents = atom("_NET_FRAME_EXTENTS");
  d->netWmWindowType = atom("_NET_WM_WINDOW_TYPE");
  d->netWmWindowTypeDesktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
}

X11Workspace::~X11Workspace() {
  // An icon handed out may still hold the state and read through it: it finds no display.
  std::lock_guard lock(d->mutex);
  if (d->display) XCloseDisplay(d->display);
  d->display = nullptr;
  d->trap.reset();
}

bool X11Workspace::isConnected() const { return d->display != nullptr; }

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
  // Some window managers (openbox) clear the active window for a moment while focus moves
  // from one window to the next, or still name a window that has just closed: look again
  // shortly before concluding there is none. The pauses are taken without the lock.
  constexpr int attempts = 16;
  for (int attempt = 1;; ++attempt) {
    {
      std::lock_guard lock(d->mutex);
      if (!d->display) return std::nullopt;
      const Window w = d->activeWindow();
      if (w && d->exists(w)) return d->application(w);
    }
    if (attempt == attempts) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<QRect> X11Workspace::frontmostWindowFrame() {
  std::lock_guard lock(d->mutex);
  if (!d->display) return std::nullopt;
  const Window w = d->activeWindow();
  XWindowAttributes attributes;
  if (!w || !XGetWindowAttributes(d->display, w, &attributes) || attributes.map_state != IsViewable)
    return std::nullopt;
  for (const unsigned long type : d->cardinals(w, d->netWmWindowType, 32))
    if (Atom(type) == d->netWmWindowTypeDesktop) return std::nullopt;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(d->display, w, d->root, 0, 0, &x, &y, &child)) return std::nullopt;
  QRect frame(x, y, attributes.width, attributes.height);
  // Left, right, top, bottom: what the window manager draws around the client.
  const auto extents = d->cardinals(w, d->netFrameExtents, 4);
  if (extents.size() == 4) frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
  return frame;
}

std::optional<RunningApplication> X11Workspace::applicationOfWindow(quint64 window) {
  std::lock_guard lock(d->mutex);
  if (!d->display) return std::nullopt;
  if (!d->exists(Window(window))) return std::nullopt;
  return d->application(Window(window));
}

RunningApplication X11Workspace::currentApplication() {
  RunningApplication app;
  app.pid = QCoreApplication::applicationPid();
  app.bundleIdentifier = AppIdentity::ownBundleIdentifier();
  app.localizedName = QGuiApplication::applicationDisplayName();
  if (app.localizedName.isEmpty()) app.localizedName = QStringLiteral("Lorvane");
  app.icon.themeName = QStringLiteral("lorvane");
  app.bundleURL = QCoreApplication::applicationDirPath();
  return app;
}

QString X11Workspace::windowTitle(const RunningApplication& app) {
  std::lock_guard lock(d->mutex);
  if (!d->display) return {};
  // The focused window when the application is frontmost, else its topmost window.
  Window w = d->activeWindow();
  if (!w || !d->belongs(w, app)) w = d->windowOf(app);
  return w ? d->title(w) : QString();
}

bool X11Workspace::activate(const RunningApplication& app) {
  std::lock_guard lock(d->mutex);
  if (!d->display) return false;
  const Window w = d->windowOf(app);
  if (!w) {
    qCInfo(lcPlatform) << "workspace: no window to activate for" << app.bundleIdentifier;
    return false;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = d->netActiveWindow;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // source: a pager, which the window manager obeys without focus-stealing checks
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = long(d->activeWindow());
  const Status sent = XSendEvent(d->display, d->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(d->display, False);
  return sent != 0;
}

bool X11Workspace::isRunning(const RunningApplication& app) {
  if (app.pid <= 0) return false;
  if (::kill(pid_t(app.pid), 0) != 0 && errno != EPERM) return false;
  int error = 0;
  const QString exe = withoutDeletedMark(readLink(QStringLiteral("/proc/%1/exe").arg(app.pid), &error));
  if (error == ENOENT) return false;                          // gone, or a zombie waiting for its parent
  if (exe.isEmpty() || app.bundleURL.isEmpty()) return true;  // another user's process: cannot tell more
  // The id may have been reused by another program since the application was read.
  return QFileInfo(exe).absolutePath() == app.bundleURL;
}

bool X11Workspace::openUrl(const QUrl& url) {
  if (!url.isValid() || url.isEmpty()) return false;
  return QDesktopServices::openUrl(url);
}

bool X11Workspace::revealFile(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists()) return false;
  const QString file = info.absoluteFilePath();
  const QString folder = info.absolutePath();
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusConnectionInterface* busInterface = bus.isConnected() ? bus.interface() : nullptr;
  const bool available = busInterface && (busInterface->isServiceRegistered(service).value() ||
                                          busInterface->activatableServiceNames().value().contains(service));
  if (!available) return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  // The file manager selects the file in its folder; should it refuse, the folder opens.
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                     QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* w) {
    if (w->isError()) {
      qCWarning(lcPlatform) << "workspace: the file manager could not show the file:" << w->error().message();
      QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
    w->deleteLater();
  });
  return true;
}

bool X11Workspace::launchNewInstance() {
  // /proc/self/exe names the binary even after an update replaced it ("… (deleted)"): the
  // new instance then starts from the new file at the same place.
  QString program = withoutDeletedMark(readLink(QStringLiteral("/proc/self/exe")));
  if (program.isEmpty() || !QFileInfo(program).isExecutable()) program = QCoreApplication::applicationFilePath();
  if (program.isEmpty()) return false;
  const bool started = QProcess::startDetached(program, QCoreApplication::arguments().mid(1), QDir::currentPath());
  if (!started) qCWarning(lcPlatform) << "workspace: could not start a new instance of" << program;
  return started;
}

bool X11Workspace::openSettings(SettingsPanel panel) {
  struct Tool {
    const char* desktop;  // an XDG_CURRENT_DESKTOP name
    const char* program;
    // The argument that opens each panel; nullptr: the tool has no such panel.
    const char* sound;
    const char* keyboard;
    const char* accessibility;
  };
  static const Tool tools[] = {
      {"GNOME", "gnome-control-center", "sound", "keyboard", "universal-access"},
      {"KDE", "systemsettings", "kcm_pulseaudio", "kcm_keyboard", "kcm_access"},
      {"KDE", "systemsettings5", "kcm_pulseaudio", "kcm_keyboard", "kcm_access"},
      {"X-Cinnamon", "cinnamon-settings", "sound", "keyboard", "accessibility"},
      {"MATE", "mate-volume-control", "", nullptr, nullptr},
      {"MATE", "mate-keyboard-properties", nullptr, "", nullptr},
      {"MATE", "mate-at-properties", nullptr, nullptr, ""},
      {"XFCE", "xfce4-keyboard-settings", nullptr, "", nullptr},
      {"XFCE", "xfce4-accessibility-settings", nullptr, nullptr, ""},
      {"XFCE", "pavucontrol", "", nullptr, nullptr},
      {"LXQt", "pavucontrol-qt", "", nullptr, nullptr},
      {"LXQt", "lxqt-config-input", nullptr, "", nullptr},
  };
  auto argument = [panel](const Tool& t) {
    switch (panel) {
      case SettingsPanel::sound: return t.sound;
      case SettingsPanel::keyboard: return t.keyboard;
      case SettingsPanel::accessibility: break;
    }
    return t.accessibility;
  };
  const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  auto ofThisDesktop = [&](const Tool& t) { return desktops.contains(QLatin1String(t.desktop), Qt::CaseInsensitive); };
  for (bool own : {true, false}) {
    for (const Tool& t : tools) {
      const char* arg = argument(t);
      if (!arg || ofThisDesktop(t) != own) continue;
      const QString program = QStandardPaths::findExecutable(QString::fromLatin1(t.program));
      if (program.isEmpty()) continue;
      QStringList args;
      if (*arg) args << QString::fromLatin1(arg);
      if (QProcess::startDetached(program, args)) return true;
      qCWarning(lcPlatform) << "workspace: could not start" << program;
    }
  }
  return false;
}
