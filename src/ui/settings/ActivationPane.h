#pragma once
// The pane that records, replaces and clears the three global shortcuts. Every new or cleared
// shortcut goes to the live matcher and is saved at once; the pane warns when two overlap.
// Each recorder keeps its own recording state and ends its recording when the pane goes, so
// capture mode never outlives the pane.
#include <QWidget>

#include "core/shortcuts/ShortcutModels.h"

class AppModel;
class SettingsGroup;
class SettingsRow;
class ShortcutRecorder;

class ActivationPane final : public QWidget {
  Q_OBJECT

 public:
  explicit ActivationPane(AppModel& model, QWidget* parent = nullptr);

  // The Shortcuts group's note for a configuration: the hint naming the key to hold by itself
  // (StandaloneKey::suggested), or the overlap warning.
  static QString shortcutsNote(const ShortcutConfiguration& configuration, quint16 standaloneKey);
  // The Fn group's advice: which keys to record instead of Fn.
  static QString fnKeyAdvice(quint16 standaloneKey);
  ShortcutRecorder* recorder(ShortcutRole role) const;

 private:
  QWidget* shortcutRow(ShortcutRole role);
  void openKeyboardSettings();
  void refresh();
  quint16 standaloneKey() const;

  AppModel& model_;
  SettingsGroup* shortcuts_ = nullptr;
  SettingsRow* fnAdvice_ = nullptr;
  ShortcutRecorder* recorders_[3] = {};
};
