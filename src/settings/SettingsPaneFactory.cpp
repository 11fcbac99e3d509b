#include "settings/SettingsPaneFactory.h"

#include "settings/SettingsPanePlaceholder.h"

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

Builder placeholder(SettingsPane pane) {
  return [pane](AppModel&, Navigate) -> QWidget* { return new SettingsPanePlaceholder(pane); };
}

}  // namespace

Builder builder(SettingsPane pane) {
  // A finished pane replaces its placeholder here, e.g. `return withModel<ActivationPane>();`.
  switch (pane) {
    case SettingsPane::overview: return placeholder(pane);
    case SettingsPane::activation: return placeholder(pane);
    case SettingsPane::transcription: return placeholder(pane);
    case SettingsPane::personalization: return placeholder(pane);
    case SettingsPane::ai: return placeholder(pane);
    case SettingsPane::output: return placeholder(pane);
    case SettingsPane::history: return placeholder(pane);
    case SettingsPane::permissions: return placeholder(pane);
    case SettingsPane::privacy: return placeholder(pane);
  }
  return placeholder(pane);
}

QWidget* make(SettingsPane pane, AppModel& model, Navigate navigate) {
  return builder(pane)(model, std::move(navigate));
}

}  // namespace SettingsPaneFactory
