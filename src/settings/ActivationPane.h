#pragma once
// The pane that records, replaces and clears the three global shortcuts. Every new or cleared
// shortcut goes to the live matcher and is saved at once; the pane warns when two overlap.
// Each recorder keeps its own recording state and ends its recording when the pane goes, so
// capture mode never outlives the pane.
#include <QWidget>

#include "ShortcutCore/ShortcutModels.h"

class AppModel;
class SettingsGroup;
class ShortcutRecorder;

class ActivationPane final : public QWidget {
  Q_OBJECT

 public:
  explicit ActivationPane(AppModel& model, QWidget* parent = nullptr);

  // The Shortcuts group's note for a configuration: the hint, or the overlap warning.
  static QString shortcutsNote(const ShortcutConfiguration& configuration);
  ShortcutRecorder* recorder(ShortcutRole role) const;

 private:
  QWidget* shortcutRow(ShortcutRole role);
  void openKeyboardSettings();
  void refresh();

  AppModel& model_;
  SettingsGroup* shortcuts_ = nullptr;
  ShortcutRecorder* recorders_[3] = {};
};
