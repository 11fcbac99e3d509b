#include "shell/LorvaneApp.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>

#include "core/model/AppModel.h"
#include "core/model/UpdateController.h"
#include "core/platform/Log.h"
#include "shell/LorvaneAppTrayIcon.h"
#include "shell/MenuContent.h"

LorvaneApp::LorvaneApp(Platform platform, Options options, QObject* parent)
    : QObject(parent),
      platform_(std::move(platform)),
      options_(std::move(options)),
      delegate_([this] { activateWindows(); }) {
  if (!options_.hud) options_.hud = std::make_unique<NullHUDPresenter>();
  if (!options_.trayAvailable) options_.trayAvailable = &QSystemTrayIcon::isSystemTrayAvailable;
  if (!options_.quit) options_.quit = &QCoreApplication::quit;
}

LorvaneApp::~LorvaneApp() {
  // The windows' views hold the model: they go first.
  for (const QPointer<QWidget>& window : std::as_const(windows_)) delete window.data();
  windows_.clear();
  tray_.reset();
  menu_.reset();
}

AppModel& LorvaneApp::model() {
  if (!model_) model_ = std::make_unique<AppModel>(platform_, std::move(options_.hud));
  return *model_;
}

UpdateController& LorvaneApp::updater() {
  if (!updater_) updater_ = std::make_unique<UpdateController>(platform_.updater);
  return *updater_;
}

void LorvaneApp::launch() {
  QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
  AppModel& appModel = model();

  menu_ = std::make_unique<MenuContent>(
      appModel, updater(), [this](const QString& id) { openWindow(id); }, options_.quit);
  tray_ = std::make_unique<QSystemTrayIcon>();
  tray_->setContextMenu(menu_->menu());
  // A tray host sends a left click as "trigger", which opens the menu too.
  connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) menu_->menu()->popup(QCursor::pos());
  });
  connect(&appModel, &AppModel::isRecordingChanged, this, &LorvaneApp::updateTrayIcon);
  connect(&appModel, &AppModel::errorMessageChanged, this, &LorvaneApp::updateToolTip);
  // The idle icon takes the palette's text colour, which follows the desktop's theme.
  menu_->menu()->installEventFilter(this);
  if (options_.watchTrayPanel) {
    options_.watchTrayPanel([self = QPointer<LorvaneApp>(this)] {
      if (self) self->updateTrayIcon();
    });
  }
  updateTrayIcon();
  // Shown even without a tray host: Qt embeds the icon once a host appears.
  tray_->show();

  if (!appModel.onboardingCompleted()) openWindow(QStringLiteral("settings"));
  if (!options_.trayAvailable()) {
    qCWarning(lcApp) << "no system tray on this desktop; opening the settings window so that Lorvane can be reached";
    openWindow(QStringLiteral("settings"));
  }
  delegate_.applicationDidFinishLaunching(*platform_.defaults);
}

QWidget* LorvaneApp::openWindow(const QString& id) {
  QPointer<QWidget>& slot = windows_[id];
  if (!slot) slot = createWindow(id);
  QWidget* window = slot;
  if (!window) {
    windows_.remove(id);
    return nullptr;
  }
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

void LorvaneApp::dismissWindow(const QString& id) {
  if (QWidget* open = window(id)) open->close();
}

QWidget* LorvaneApp::window(const QString& id) const { return windows_.value(id); }

QString LorvaneApp::accessibilityLabel(bool recording) {
  return recording ? QStringLiteral("Lorvane, recording") : QStringLiteral("Lorvane");
}

bool LorvaneApp::eventFilter(QObject* watched, QEvent* event) {
  if (menu_ && watched == menu_->menu() &&
      (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)) {
    updateTrayIcon();
  }
  return QObject::eventFilter(watched, event);
}

QWidget* LorvaneApp::createWindow(const QString& id) {
  if (id == QLatin1String("settings")) {
    return new AppWindow(id, QStringLiteral("Lorvane"), new SettingsWindowContent(model(), options_.views));
  }
  if (id == QLatin1String("onboarding")) {
    auto* content =
        new OnboardingWindowContent(model(), options_.views, [this] { dismissWindow(QStringLiteral("onboarding")); });
    return new AppWindow(id, QStringLiteral("Welcome to Lorvane"), content);
  }
  return nullptr;
}

void LorvaneApp::activateWindows() {
  for (const QPointer<QWidget>& window : std::as_const(windows_)) {
    if (!window || !window->isVisible()) continue;
    window->raise();
    window->activateWindow();
  }
}

void LorvaneApp::updateTrayIcon() {
  if (!tray_) return;
  const bool recording = model().isRecording();
  // The palette's text colour suits the app's windows, not always the panel: a light theme
  // under a dark panel would draw black on black. The recording icon is red on any panel, so
  // the panel (several round trips to the X server) is not read as a dictation starts.
  const TrayPanel panel = !recording && options_.trayPanel ? options_.trayPanel() : TrayPanel{};
  tray_->setIcon(LorvaneTrayIcon::icon(recording, panel, QGuiApplication::palette().color(QPalette::WindowText),
                                       QIcon::hasThemeIcon(LorvaneTrayIcon::symbolicName)));
  updateToolTip();
}

void LorvaneApp::updateToolTip() {
  if (tray_) tray_->setToolTip(toolTip(model().isRecording(), model().errorMessage()));
}

QString LorvaneApp::toolTip(bool recording, const std::optional<QString>& errorMessage) {
  const QString label = accessibilityLabel(recording);
  return errorMessage ? label + QLatin1Char('\n') + *errorMessage : label;
}
