#pragma once
// The first pane of the settings window: whether dictation is ready, the shortcuts in short,
// the two settings used most (AI polish and the overlay style), a checklist of what setup
// needs, the two newest dictations and what leaves the computer. Most rows take the user to
// the pane where the matter is handled. Everything shown follows the model while the pane
// lives; the pane keeps no state of its own.
#include <QWidget>

#include <functional>

#include "core/model/DictationRecord.h"
#include "core/model/SettingsPane.h"
#include "core/shortcuts/ShortcutModels.h"
#include "ui/kit/SettingsControls.h"

class AppModel;
class QAbstractButton;
class QHBoxLayout;
class SettingsCard;
class SettingsNote;
class SettingsRow;
class SettingsText;

class OverviewPane final : public QWidget {
  Q_OBJECT

 public:
  using Tone = SettingsStatusPill::Tone;

  OverviewPane(AppModel& model, std::function<void(SettingsPane)> navigate, QWidget* parent = nullptr);

  // The texts and tones the pane shows, from the model's current state.
  static std::pair<QString, Tone> status(const AppModel& model);
  static QString activationDetail(const ShortcutConfiguration& configuration);
  static QString intelligenceDetail(const AppModel& model);
  struct SetupLine {
    QString detail;
    QString status;
    Tone tone;
  };
  static SetupLine aiSetup(const AppModel& model);
  // The keyboard row: whether a shortcut can start a dictation here, and the pane that deals
  // with what is missing.
  struct KeyboardLine {
    SetupLine line;
    SettingsPane pane = SettingsPane::activation;
  };
  static KeyboardLine keyboardSetup(const AppModel& model);
  static QString localHistoryDetail(const AppModel& model);
  static QString privacyNote(const AppModel& model);

 private:
  struct SetupRow {
    QAbstractButton* button = nullptr;
    SettingsText* detail = nullptr;
    SettingsStatusPill* pill = nullptr;
    QString title;
  };

  QAbstractButton* navRow(const QString& title, SettingsText** detail, SettingsPane pane, QWidget* trailing);
  QAbstractButton* navRow(const QString& title, SettingsText** detail, std::function<SettingsPane()> pane,
                          QWidget* trailing);
  SetupRow setupRow(const QString& title, SettingsPane pane);
  SetupRow setupRow(const QString& title, std::function<SettingsPane()> pane);
  QWidget* recentRow(const DictationRecord& record);

  void refresh();
  void refreshActivation();
  void refreshRecent();
  static void setSetup(SetupRow& row, const QString& detail, const QString& status, Tone tone);

  AppModel& model_;
  std::function<void(SettingsPane)> navigate_;

  SettingsStatusPill* statusPill_ = nullptr;
  QAbstractButton* activationRow_ = nullptr;
  SettingsText* activationDetail_ = nullptr;
  QHBoxLayout* activationKeys_ = nullptr;
  SettingsRow* intelligenceRow_ = nullptr;
  SettingsRow* insertionRow_ = nullptr;
  SetupRow microphone_;
  SetupRow accessibility_;
  SetupRow keyboard_;
  SettingsPane keyboardTarget_ = SettingsPane::activation;
  SetupRow aiProvider_;
  SetupRow localHistory_;
  SettingsCard* recentCard_ = nullptr;
  SettingsNote* privacyNote_ = nullptr;
};
