#include "core/model/Readiness.h"

#include <QTimer>

#include "core/model/AppModel.h"
#include "core/platform/KeyEvents.h"
#include "core/shortcuts/ShortcutBackend.h"

Readiness Readiness::of(const AppModel& model) {
  return {model.microphoneGranted(), model.accessibilityGranted(),
          activationOf(model.shortcutConfiguration(), model.shortcuts().isTapActive())};
}

void Readiness::follow(AppModel& model, QObject* context, std::function<void()> changed) {
  // The tap has no signal of its own: it starts in a refresh of the permissions or right after
  // a new configuration is applied (hence the next turn of the event loop), and a tap that
  // fails sets the error message.
  QObject::connect(&model, &AppModel::microphoneGrantedChanged, context, changed);
  QObject::connect(&model, &AppModel::accessibilityGrantedChanged, context, changed);
  QObject::connect(&model, &AppModel::isRefreshingPermissionsChanged, context, changed);
  QObject::connect(&model, &AppModel::errorMessageChanged, context, changed);
  QObject::connect(&model, &AppModel::shortcutConfigurationChanged, context,
                   [context, changed] { QTimer::singleShot(0, context, changed); });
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
