#pragma once
// The body of the onboarding's key step: the hold and toggle shortcuts with a recorder each, a
// note when either uses the Fn key (which X11 never reports), and a try-it card that mirrors a
// real dictation started with the chosen key: a level meter and a status line.
//
// Every recorded binding is written into the model's configuration at once, applied to the
// matcher and saved; while a recorder records, the backend is in capture mode, so the current
// shortcuts cannot start a dictation.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>

#include "core/shortcuts/ShortcutModels.h"
#include "ui/kit/SettingsContainers.h"

class AppModel;
class ShortcutRecorder;
class WaveformView;

namespace Onboarding {
class Text;

// Whether an enabled binding needs the Fn key: its own key or one of its modifiers.
bool usesFn(const ShortcutBinding& binding);
// Whether the step shows its Fn note: the hold or the toggle binding uses Fn. The paste-again
// binding is not shown on this step and is not looked at.
bool showsFnNote(const ShortcutConfiguration& configuration);
// The Fn note's text, naming the key to take instead (StandaloneKey::suggested).
QString fnNoteText(quint16 standaloneKey);
// The try-it card's line. It never asks for a key that cannot fire here: a binding that uses
// Fn is passed over for one that does not, else the user is asked to choose another key.
QString testStatus(bool isRecording, const QString& transcript, const ShortcutConfiguration& configuration);
}  // namespace Onboarding

class OnboardingShortcutStep : public QWidget {
  Q_OBJECT
 public:
  // The meter's frame: 36 bars of 1.5 with gaps of 2 need 124, so none is cut.
  static constexpr QSize meterSize{124, 30};
  static constexpr int meterBars = 36;

  explicit OnboardingShortcutStep(AppModel& model, QWidget* parent = nullptr);
  // Ends a recording under way before the recorders go, while this step still exists.
  ~OnboardingShortcutStep() override;

  ShortcutRecorder* recorder(ShortcutRole role) const;
  // Whether one of the step's recorders records.
  bool isRecording() const;
  QWidget* fnNote() const { return fnNote_; }
  QWidget* tryItCard() const { return tryIt_; }
  WaveformView* meter() const { return meter_; }
  QString testStatus() const;

 private:
  QWidget* shortcutRow(const QString& title, const QString& detail, ShortcutRole role);
  ShortcutBinding holdBinding() const;
  ShortcutBinding toggleBinding() const;
  void setHoldBinding(const ShortcutBinding& binding);
  void setToggleBinding(const ShortcutBinding& binding);
  void writeBinding(ShortcutRole role, const ShortcutBinding& binding);
  quint16 standaloneKey() const;
  void updateBindings();
  void updateMeter();
  void updateStatus();

  AppModel& model_;
  std::array<ShortcutRecorder*, 2> recorders_{};
  SettingsNote* fnNote_ = nullptr;
  QWidget* tryIt_ = nullptr;
  WaveformView* meter_ = nullptr;
  Onboarding::Text* status_ = nullptr;
};
