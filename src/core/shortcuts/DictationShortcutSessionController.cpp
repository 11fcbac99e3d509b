#include "core/shortcuts/DictationShortcutSessionController.h"

QList<DictationShortcutAction> DictationShortcutSessionController::handle(ShortcutEvent event) {
  switch (event) {
    case ShortcutEvent::holdActivated:
      if (!activeMode) {
        activeMode = RecordingTriggerMode::hold;
        return {DictationShortcutAction::start(RecordingTriggerMode::hold)};
      }
      return {};
    case ShortcutEvent::holdDeactivated:
      if (activeMode == RecordingTriggerMode::hold) {
        activeMode.reset();
        return {DictationShortcutAction::stop()};
      }
      return {};
    case ShortcutEvent::toggleActivated:
      if (!activeMode) {
        activeMode = RecordingTriggerMode::toggle;
        return {DictationShortcutAction::start(RecordingTriggerMode::toggle)};
      }
      if (*activeMode == RecordingTriggerMode::hold) {
        activeMode = RecordingTriggerMode::toggle;
        return {DictationShortcutAction::switchedToToggle()};
      }
      activeMode.reset();
      return {DictationShortcutAction::stop()};
    case ShortcutEvent::toggleDeactivated:
    case ShortcutEvent::copyAgainTriggered: return {};
  }
  return {};
}
