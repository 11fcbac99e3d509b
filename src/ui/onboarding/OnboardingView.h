#pragma once
// The first-run flow: a progress header, the current step in a scrolling area and a
// navigation footer, in a fixed 620 × 580 panel. The steps are welcome, microphone access,
// accessibility, the dictation key and the overlay style; each step change builds the step's
// widgets anew, so nothing of the previous step (a recorder, a focused button) stays alive.
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

#include "core/model/AppModelTypes.h"

class AppModel;
class OnboardingShortcutStep;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVariantAnimation;

class SettingsButton;
class SettingsStatusPill;

class OnboardingView : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize fixedSize{620, 580};
  static QStringList defaultTitles();  // "Welcome", "Microphone", "Accessibility", "Your key", "Overlay"

  explicit OnboardingView(AppModel& model, std::function<void()> onFinish = {}, int lastStep = 4,
                          QStringList stepTitles = defaultTitles(), QWidget* parent = nullptr);
  ~OnboardingView() override;

  int step() const { return step_; }
  int lastStep() const { return lastStep_; }
  // Whether the primary button may advance: the permission steps need their permission.
  bool canAdvance() const;
  // The current step's widgets (replaced on every step change).
  QWidget* stepContent() const { return content_; }
  QScrollArea* stepArea() const { return area_; }
  // The key step's body while that step is shown, else null.
  OnboardingShortcutStep* shortcutStep() const;
  // While the step transition runs.
  bool isTransitioning() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setStep(int step);
  void advance();
  void finish();
  void showStep(bool animated);
  QWidget* buildStep();
  QWidget* stepLayout(const QString& symbol, bool brand, const QString& title, const QString& intro,
                      const QList<QWidget*>& body);
  QWidget* welcome();
  QWidget* microphone();
  QWidget* accessibility();
  QWidget* chooseKey();
  QWidget* chooseStyle();
  QWidget* styleCard(OverlayStyle style);
  QWidget* feature(const QString& symbol, const QString& title, const QString& detail);
  void chooseOverlayStyle(OverlayStyle style);
  void allowMicrophone();
  void turnOnAccessibility();
  void updateHeader();
  void updateFooter();
  void updateStep();

  AppModel& model_;
  const std::function<void()> onFinish_;
  int step_ = 0;
  const int lastStep_;
  const QStringList stepTitles_;

  QWidget* bars_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* counter_ = nullptr;
  QScrollArea* area_ = nullptr;
  QWidget* content_ = nullptr;
  SettingsButton* skip_ = nullptr;
  SettingsButton* back_ = nullptr;
  SettingsButton* primary_ = nullptr;
  QPointer<QVariantAnimation> transition_;
  QPointer<QWidget> outgoing_;

  // The parts of the current step that follow the model; gone with the step.
  QPointer<SettingsStatusPill> microphonePill_;
  QPointer<QWidget> allowButton_;
  QPointer<SettingsStatusPill> accessibilityPill_;
  QPointer<QWidget> accessibilityButtons_;
  std::array<QPointer<QWidget>, 2> styleCards_;
  QPointer<OnboardingShortcutStep> shortcutStep_;
};
