#pragma once
// The pane of the recognition language, rule cleanup and the context mode, with a live pill of
// the application and profile the last dictation used. Every control writes its property and
// saves at once.
#include <QList>
#include <QWidget>

#include "core/model/AppModelTypes.h"

#include "ui/kit/SettingsControls.h"

class AppModel;
class SettingsText;

class TranscriptionPane final : public QWidget {
  Q_OBJECT

 public:
  explicit TranscriptionPane(AppModel& model, QWidget* parent = nullptr);

  // The "Right now" pill's text and tone for the model's current state.
  static std::pair<QString, SettingsStatusPill::Tone> contextPill(const AppModel& model);
  // The language row's subtitle: which languages this computer recognises, and whether the
  // chosen one needs provider transcription (and whether that is on).
  static QString languageNote(Language chosen, const QList<Language>& recognised, bool providerTranscriptionActive);

 private:
  void cleanModeChanged();
  void refreshPill();
  void refreshLanguageNote();

  AppModel& model_;
  SettingsStatusPill* pill_ = nullptr;
  SettingsText* languageNote_ = nullptr;
  // The languages an on-device model hears; the recogniser's answer does not change in a run.
  QList<Language> recognised_;
};
