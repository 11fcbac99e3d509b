#pragma once
// The tray icon's menu: start or stop a dictation, the activation, context and generate lines,
// the last failure while the model holds one, and the windows, the update check and Quit.
// Every line follows the model as it changes, so a tray host that reads the menu over D-Bus
// without opening it first sees current values.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AppModel;
class QAction;
class QMenu;
class UpdateController;

class MenuContent : public QObject {
  Q_OBJECT
 public:
  // `openWindow` opens (or brings forward) the window with that id and activates it; `quit`
  // ends the app.
  MenuContent(AppModel& model, UpdateController& updater, std::function<void(const QString& id)> openWindow,
              std::function<void()> quit, QObject* parent = nullptr);
  ~MenuContent() override;

  // "Stop dictation" while recording, else "Start dictation".
  static QString primaryActionTitle(const AppModel& model);
  // "Context: Auto", "Context: Auto · <last profile>" or "Context: <the fixed mode's profile>".
  static QString contextSummary(const AppModel& model);

  QMenu* menu() const { return menu_.get(); }

  // The rows, in menu order; the separators are the menu's second and seventh actions.
  QAction* primaryAction() const { return primary_; }
  QAction* activationLine() const { return activation_; }
  QAction* contextLine() const { return context_; }
  // The model's error message while there is one; hidden otherwise.
  QAction* errorLine() const { return error_; }
  QAction* generateLine() const { return generate_; }
  QAction* settingsAction() const { return settings_; }
  QAction* onboardingAction() const { return onboarding_; }
  QAction* updatesAction() const { return updates_; }
  QAction* quitAction() const { return quit_; }

 private:
  void refresh();

  AppModel& model_;
  std::unique_ptr<QMenu> menu_;
  QAction* primary_ = nullptr;
  QAction* activation_ = nullptr;
  QAction* context_ = nullptr;
  QAction* error_ = nullptr;
  QAction* generate_ = nullptr;
  QAction* settings_ = nullptr;
  QAction* onboarding_ = nullptr;
  QAction* updates_ = nullptr;
  QAction* quit_ = nullptr;
};
