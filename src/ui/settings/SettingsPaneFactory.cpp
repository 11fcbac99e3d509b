#include "ui/settings/SettingsPaneFactory.h"

#include "ui/settings/AIPane.h"
#include "ui/settings/ActivationPane.h"
#include "ui/settings/HistoryPane.h"
#include "ui/settings/OutputPane.h"
#include "ui/settings/OverviewPane.h"
#include "ui/settings/PermissionsPane.h"
#include "ui/settings/PersonalizationPane.h"
#include "ui/settings/PrivacyPane.h"
#include "ui/settings/TranscriptionPane.h"

namespace SettingsPaneFactory {

namespace {

// A pane built with the model alone.
template <typename Pane>
Builder withModel() {
  return [](AppModel& model, Navigate) -> QWidget* { return new Pane(model); };
}

// A pane that can switch the window to another pane.
template <typename Pane>
Builder withNavigate() {
  return [](AppModel& model, Navigate navigate) -> QWidget* { return new Pane(model, std::move(navigate)); };
}

}  // namespace

Builder builder(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::overview: return withNavigate<OverviewPane>();
    case SettingsPane::activation: return withModel<ActivationPane>();
    case SettingsPane::transcription: return withModel<TranscriptionPane>();
    case SettingsPane::personalization: return withModel<PersonalizationPane>();
    case SettingsPane::ai: return withModel<AIPane>();
    case SettingsPane::output: return withModel<OutputPane>();
    case SettingsPane::history: return withModel<HistoryPane>();
    case SettingsPane::permissions: return withModel<PermissionsPane>();
    case SettingsPane::privacy: return withNavigate<PrivacyPane>();
  }
  Q_UNREACHABLE();
  return {};
}

QWidget* make(SettingsPane pane, AppModel& model, Navigate navigate) {
  return builder(pane)(model, std::move(navigate));
}

}  // namespace SettingsPaneFactory
