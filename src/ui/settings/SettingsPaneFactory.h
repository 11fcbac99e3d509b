#pragma once
// What the settings window shows for each pane: one builder per pane, given the model and the
// action that switches the window to another pane (only the overview and privacy panes use it).
#include <functional>

#include "core/model/SettingsPane.h"

class AppModel;
class QWidget;

namespace SettingsPaneFactory {

using Navigate = std::function<void(SettingsPane)>;
using Builder = std::function<QWidget*(AppModel& model, Navigate navigate)>;

Builder builder(SettingsPane pane);
// A new widget of the pane, without parent.
QWidget* make(SettingsPane pane, AppModel& model, Navigate navigate);

}  // namespace SettingsPaneFactory
