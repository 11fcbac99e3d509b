#pragma once
// The settings pane of the three things Lorvane needs of the desktop: a microphone, the
// accessibility bus (to insert text at the cursor) and the keyboard tap (for the global
// shortcuts). Each row says whether it is there and offers to get it or to open the desktop's
// own settings for it; the pane also rechecks and relaunches. It keeps no state: everything
// it shows is the model's, re-read whenever the model refreshes its permissions.
#include <QWidget>

#include <functional>

#include "core/platform/Workspace.h"

class AppModel;
class QAbstractButton;
class SettingsButton;
class SettingsRow;
class SettingsStatusPill;

// One permission: its title and detail, a "Granted" or "Needed" pill and a button that reads
// "Manage" or "Grant" with it and runs the action that matches what it reads.
class PermissionRow final : public QWidget {
  Q_OBJECT

 public:
  PermissionRow(const QString& title, const QString& detail, std::function<void()> grant, std::function<void()> manage,
                QWidget* parent = nullptr);
  bool granted() const { return granted_; }
  void setGranted(bool granted);
  SettingsStatusPill* pill() const { return pill_; }
  QAbstractButton* button() const;
  QString detail() const;
  void setDetail(const QString& detail);

 private:
  SettingsRow* row_ = nullptr;
  bool granted_ = false;
  std::function<void()> grant_;
  std::function<void()> manage_;
  SettingsStatusPill* pill_;
  SettingsButton* button_;
};

class PermissionsPane final : public QWidget {
  Q_OBJECT

 public:
  explicit PermissionsPane(AppModel& model, QWidget* parent = nullptr);

  // The shortcuts can start a dictation: the keyboard tap runs, as the model last found it,
  // and a binding that X11 reports is on; or every dictation shortcut is off on purpose.
  bool keyboardGranted() const;
  // Whether dictation is ready, by the rule the overview and the sidebar's footer follow.
  bool allGranted() const;
  // Opens the desktop's own settings at that panel; nothing happens when it has none.
  void openPrivacy(SettingsPanel panel);

  SettingsStatusPill* headerPill() const { return pill_; }
  PermissionRow* microphoneRow() const { return microphone_; }
  PermissionRow* accessibilityRow() const { return accessibility_; }
  PermissionRow* keyboardRow() const { return keyboard_; }
  QAbstractButton* recheckButton() const;
  QAbstractButton* relaunchButton() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  PermissionRow* permissionRow(const QString& title, const QString& detail, std::function<void()> grant,
                               std::function<void()> manage);
  void refresh();
  void grantMicrophone();
  void grantAccessibility();

  AppModel& model_;
  SettingsStatusPill* pill_;
  PermissionRow* microphone_ = nullptr;
  PermissionRow* accessibility_ = nullptr;
  PermissionRow* keyboard_ = nullptr;
  SettingsButton* recheck_ = nullptr;
  SettingsButton* relaunch_ = nullptr;
};
