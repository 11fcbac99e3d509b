#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/Log.h"
#include "platform/linux/LinuxPlatform.h"

int main(int argc, char** argv) {
  // The clipboard has to speak the protocol that the key tap, XTest and XFixes speak: in a
  // Wayland session Qt would pick Wayland while they talk to Xwayland, and a paste would
  // restore the wrong clipboard. A platform the user chose wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lorvane"));
  QApplication::setOrganizationDomain(QStringLiteral("tembric.dev"));
  QApplication::setQuitOnLastWindowClosed(false);

  const Platform platform = makeLinuxPlatform();

  QSystemTrayIcon tray;
  QMenu menu;
  menu.addAction(QStringLiteral("Quit Lorvane"), &app, &QApplication::quit);
  tray.setContextMenu(&menu);
  tray.setIcon(QIcon::fromTheme(QStringLiteral("audio-input-microphone")));
  tray.setToolTip(QStringLiteral("Lorvane"));
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray.show();
  } else {
    qCWarning(lcApp) << "no system tray on this desktop; Lorvane runs without a tray icon";
  }
  qCInfo(lcApp) << "Lorvane started; preferences in" << platform.paths.preferencesFile;
  return app.exec();
}
