#pragma once
// The app's two windows and what they show. Each is an ordinary top-level window under the
// desktop's own title bar, exactly as large as its content.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class AppModel;

// Builders of the two root views. The onboarding flow calls `onFinish` (when given) after it
// has completed the onboarding on the model; the settings view takes the model only.
struct AppViews {
  std::function<QWidget*(AppModel& model, std::function<void()> onFinish)> onboarding;
  std::function<QWidget*(AppModel& model)> settings;

  // The onboarding flow and the settings view.
  static AppViews standard();
};

// A window with one content widget that fixes its size; closing it destroys it.
class AppWindow : public QWidget {
  Q_OBJECT
 public:
  AppWindow(const QString& id, const QString& title, QWidget* content);
  QString id() const { return objectName(); }
};

// The "settings" window's content: the onboarding flow while onboarding is incomplete, the
// settings view once it is complete. It changes in place when the model's flag changes.
class SettingsWindowContent : public QWidget {
  Q_OBJECT
 public:
  SettingsWindowContent(AppModel& model, AppViews views, QWidget* parent = nullptr);
  QWidget* view() const { return view_; }
  bool showsSettings() const { return showsSettings_; }

 private:
  void showCurrentView();

  AppModel& model_;
  const AppViews views_;
  QPointer<QWidget> view_;
  bool showsSettings_ = false;
};

// The "onboarding" window's content: the onboarding flow, which closes the window when the
// user finishes it.
class OnboardingWindowContent : public QWidget {
  Q_OBJECT
 public:
  OnboardingWindowContent(AppModel& model, const AppViews& views, std::function<void()> dismissWindow,
                          QWidget* parent = nullptr);
  QWidget* view() const { return view_; }

 private:
  QWidget* view_ = nullptr;
};
