#pragma once
// Whether a dictation can start, as one rule for every view that answers it: the overview's
// pill and setup rows, the settings footer, the permissions pane and onboarding's key step.
// It takes the microphone, accessibility, and an activation that can fire on this desktop:
// the key tap running and some enabled hold or toggle binding whose keys X11 reports (the Fn
// key never reaches it). Every dictation binding switched off is a choice, not a fault: the
// tray menu then starts dictations, and activation reads as off.
#include <functional>

#include "core/shortcuts/ShortcutModels.h"

class AppModel;
class QObject;

enum class ActivationReadiness {
  ready,       // a binding can fire and the tap runs
  off,         // the hold and toggle bindings are both switched off
  fnOnly,      // every enabled hold or toggle binding needs the Fn key
  tapStopped,  // a binding could fire, but the keyboard is not watched
};

struct Readiness {
  bool microphone = false;
  bool accessibility = false;
  ActivationReadiness activation = ActivationReadiness::off;

  bool ready() const {
    return microphone && accessibility &&
           (activation == ActivationReadiness::ready || activation == ActivationReadiness::off);
  }

  static Readiness of(const AppModel& model);
  // Calls `changed` in `context` whenever the readiness may have changed: a permission, a
  // refresh of them, the error message, and (a turn of the event loop later) the configuration.
  static void follow(AppModel& model, QObject* context, std::function<void()> changed);
  static ActivationReadiness activationOf(const ShortcutConfiguration& configuration, bool tapActive);
  // The binding is enabled and X11 reports its keys: neither its key nor a modifier is Fn.
  static bool canFire(const ShortcutBinding& binding);
  // Some hold or toggle binding is enabled, and none of them can fire.
  static bool fnOnly(const ShortcutConfiguration& configuration);
};
