#include <QApplication>
#include <QDBusConnection>
#include <cstdio>

#include "core/platform/Log.h"
#include "linux/LinuxPlatform.h"
#include "linux/X11TrayPanel.h"
#include "shell/LorvaneApp.h"
#include "shell/LorvaneAppInstance.h"
#include "shell/UpdateWindow.h"
#include "ui/kit/BrandMark.h"
#include "ui/overlay/HUDController.h"

namespace {

// Qt's xcb platform aborts the process when it finds no display; say why and end cleanly.
bool displayAnswers() {
  const QByteArray platformName = qgetenv("QT_QPA_PLATFORM").split(':').value(0);
  if (platformName != "xcb") return true;
  if (const std::optional<QString> problem = x11DisplayProblem(qgetenv("DISPLAY"))) {
    std::fprintf(stderr, "%s\n", problem->toLocal8Bit().constData());
    return false;
  }
  return true;
}

// Whether this start goes on: it owns the session's name (or there is no bus to tell), or it
// has handed over to the Lorvane that runs already and ends with `exitCode`.
bool ownsTheSession(SessionInstance& instance, int& exitCode) {
  // Twice at most: an owner that quits between the refused claim and the call leaves the
  // name free for this start.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (instance.claim() != SessionInstance::Claim::taken) return true;
    bool ownerGone = false;
    const std::optional<QString> problem = instance.askOwnerToShowSettings(25000, &ownerGone);
    if (!problem) {
      qCInfo(lcApp) << "Lorvane already runs in this session; its settings window was asked to open";
      exitCode = 0;
      return false;
    }
    if (!ownerGone) {
      std::fprintf(stderr, "Lorvane already runs in this session but does not answer: %s\n",
                   problem->toLocal8Bit().constData());
      exitCode = 1;
      return false;
    }
  }
  std::fprintf(stderr, "Lorvane could not tell whether another Lorvane runs in this session\n");
  exitCode = 1;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The clipboard has to speak the protocol that the key tap, XTest and XFixes speak: in a
  // Wayland session Qt would pick Wayland while they talk to Xwayland, and a paste would
  // restore the wrong clipboard. A platform the user chose wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  if (!displayAnswers()) return 1;

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lorvane"));
  QApplication::setApplicationVersion(QStringLiteral(LORVANE_VERSION));
  QApplication::setOrganizationDomain(QStringLiteral("tembric.dev"));
  // Every window (and so the task switcher and the overlay's tile over our own windows) shows
  // the icon; the desktop entry of the same name carries it for the menu.
  QApplication::setWindowIcon(BrandMark::applicationIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("dev.tembric.lorvane"));

  // Decided before the platform exists: building it reads the preferences, and a second
  // instance must leave every file of the profile as it found it.
  SessionInstance instance(QDBusConnection::sessionBus());
  if (int exitCode = 0; !ownsTheSession(instance, exitCode)) return exitCode;

  Platform platform = makeLinuxPlatform();
  platform.updater = std::make_shared<NoFeedUpdater>(QApplication::applicationVersion());
  qCInfo(lcApp) << "Lorvane started; preferences in" << platform.paths.preferencesFile;

  LorvaneAppOptions options;
  options.hud = std::make_unique<HUDController>(*platform.scheduler, &x11CompositorActive, platform.workspace);
  options.trayPanel = [] { return x11TrayPanel(); };
  options.watchTrayPanel = &x11WatchTrayPanel;
  LorvaneApp lorvane(std::move(platform), std::move(options));
  QObject::connect(&instance, &SessionInstance::showSettingsRequested, &lorvane,
                   [&lorvane] { lorvane.openWindow(QStringLiteral("settings")); });
  lorvane.launch();
  return app.exec();
}
