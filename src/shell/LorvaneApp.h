#pragma once
// The application: one model, one update controller and one launch delegate for the whole
// run; the "settings" and "onboarding" windows, opened by id; and the tray icon with its menu.
// There is no main window: the app lives in the tray.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/model/AppDelegate.h"
#include "core/model/HUDPresenter.h"
#include "core/platform/Platform.h"
#include "core/platform/TrayPanel.h"
#include "shell/LorvaneAppWindows.h"

class AppModel;
class MenuContent;
class QSystemTrayIcon;
class QWidget;
class UpdateController;

// An overlay that shows nothing: dictations run without one.
class NullHUDPresenter final : public HUDPresenter {
 public:
  void show(AppModel&) override {}
  void hide() override {}
};

// What the app is built with besides the platform.
struct LorvaneAppOptions {
  // The overlay; none when none is given.
  std::unique_ptr<HUDPresenter> hud;
  AppViews views = AppViews::standard();
  // Whether the desktop has a tray host; QSystemTrayIcon's answer when empty.
  std::function<bool()> trayAvailable;
  // Ends the app; QCoreApplication::quit when empty.
  std::function<void()> quit;
  // What the tray's panel tells about itself, asked whenever the icon is drawn; nothing
  // known when empty.
  std::function<TrayPanel()> trayPanel;
  // Asks to be told, by the given call, whenever that answer may have changed (a tray took
  // the icon in); nothing watched when empty.
  std::function<void(std::function<void()>)> watchTrayPanel;
};

class LorvaneApp : public QObject {
  Q_OBJECT
 public:
  using Options = LorvaneAppOptions;

  explicit LorvaneApp(Platform platform, Options options = {}, QObject* parent = nullptr);
  ~LorvaneApp() override;

  // Builds the model, the tray icon with its menu (and so the update controller), presents
  // "settings" while onboarding is incomplete, then lets the delegate finish the launch. With
  // no tray host, "settings" opens as well: it is then the only way into the app.
  void launch();

  // Each is made on first use and lives until the app ends.
  AppModel& model();
  UpdateController& updater();

  // Null before launch().
  MenuContent* menu() const { return menu_.get(); }
  QSystemTrayIcon* trayIcon() const { return tray_.get(); }

  // Creates the window with that id, or shows and raises the open one, then activates it.
  // Ids: "settings", "onboarding"; any other opens nothing and returns null.
  QWidget* openWindow(const QString& id);
  // Closes (and so destroys) the window with that id, if it is open.
  void dismissWindow(const QString& id);
  // The open window with that id, or null.
  QWidget* window(const QString& id) const;

  // What the tray icon says to a screen reader and in its tooltip.
  static QString accessibilityLabel(bool recording);
  // The tooltip: that label, and under it the model's error message while there is one.
  static QString toolTip(bool recording, const std::optional<QString>& errorMessage);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* createWindow(const QString& id);
  void activateWindows();
  void updateTrayIcon();
  void updateToolTip();

  const Platform platform_;
  Options options_;
  AppDelegate delegate_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<UpdateController> updater_;
  std::unique_ptr<MenuContent> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QHash<QString, QPointer<QWidget>> windows_;
};
