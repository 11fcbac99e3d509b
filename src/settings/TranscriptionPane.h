#pragma once
// The pane of the recognition language, rule cleanup and the context mode, with a live pill of
// the application and profile the last dictation used. Every control writes its property and
// saves at once.
#include <QWidget>

#include "settings/SettingsControls.h"

class AppModel;

class TranscriptionPane final : public QWidget {
  Q_OBJECT

 public:
  explicit TranscriptionPane(AppModel& model, QWidget* parent = nullptr);

  // The "Right now" pill's text and tone for the model's current state.
  static std::pair<QString, SettingsStatusPill::Tone> contextPill(const AppModel& model);

 private:
  void cleanModeChanged();
  void refreshPill();

  AppModel& model_;
  SettingsStatusPill* pill_ = nullptr;
};
