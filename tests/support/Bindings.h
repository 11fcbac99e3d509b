#pragma once
// Shortcut bindings the tests give the app: keys X11 reports, unlike Fn. Plain values, no
// process or X dependency, so unit tests can use them as well.
#include <QString>
#include <optional>

#include "core/platform/KeyEvents.h"
#include "core/shortcuts/ShortcutModels.h"

namespace Bindings {

// Hold-to-talk on the right Option key (right Alt on X11), the preset a user picks when the
// Fn key is not reported.
inline ShortcutBinding rightOptionPreset() {
  return {KeyCodes::rightOption, QStringLiteral("Right Option ⌥"), {}, ShortcutBindingKind::modifierKey,
          ShortcutPreset::rightOption, std::nullopt};
}

// The right Control key alone.
inline ShortcutBinding rightControlAlone() {
  return {KeyCodes::rightControl, QStringLiteral("Right Ctrl ⌃"), {}, ShortcutBindingKind::modifierKey, std::nullopt,
          KeyCodeSet{KeyCodes::rightControl}};
}

// Nothing bound but hold-to-talk on the right Option preset.
inline ShortcutConfiguration rightOptionHold() {
  ShortcutConfiguration configuration = ShortcutConfiguration::disabled();
  configuration.hold = rightOptionPreset();
  return configuration;
}

}  // namespace Bindings
