#include "core/model/Readiness.h"

#include "core/model/AppModel.h"
#include "core/platform/KeyEvents.h"
#include "core/shortcuts/ShortcutBackend.h"

Readiness Readiness::of(const AppModel& model) {
  return {model.microphoneGranted(), model.accessibilityGranted(),
          activationOf(model.shortcutConfiguration(), model.shortcuts().isTapActive())};
}

ActivationReadiness Readiness::activationOf(const ShortcutConfiguration& configuration, bool tapActive) {
  if (!configuration.hold.isEnabled() && !configuration.toggle.isEnabled()) return ActivationReadiness::off;
  if (fnOnly(configuration)) return ActivationReadiness::fnOnly;
  return tapActive ? ActivationReadiness::ready : ActivationReadiness::tapStopped;
}

bool Readiness::canFire(const ShortcutBinding& binding) {
  return binding.isEnabled() && binding.keyCode != KeyCodes::function &&
         !binding.modifiers.contains(ShortcutModifiers::function) &&
         !(binding.exactModifierKeyCodes && binding.exactModifierKeyCodes->contains(KeyCodes::function));
}

bool Readiness::fnOnly(const ShortcutConfiguration& configuration) {
  return (configuration.hold.isEnabled() || configuration.toggle.isEnabled()) && !canFire(configuration.hold) &&
         !canFire(configuration.toggle);
}
