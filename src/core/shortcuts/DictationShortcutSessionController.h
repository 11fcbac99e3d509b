#pragma once
// The model's shortcut session: turns each shortcut edge into the dictation actions to perform.
// Main thread only.
#include <QList>

#include <optional>

#include "core/shortcuts/ShortcutMatcher.h"
#include "core/shortcuts/ShortcutModels.h"

struct DictationShortcutAction {
  enum class Kind { start, stop, switchedToToggle };
  Kind kind = Kind::stop;
  std::optional<RecordingTriggerMode> mode;  // set for start only

  static DictationShortcutAction start(RecordingTriggerMode mode) { return {Kind::start, mode}; }
  static DictationShortcutAction stop() { return {Kind::stop, std::nullopt}; }
  static DictationShortcutAction switchedToToggle() { return {Kind::switchedToToggle, std::nullopt}; }

  bool operator==(const DictationShortcutAction&) const = default;
};

struct DictationShortcutSessionController {
  // None whenever no shortcut-driven dictation runs; the model also clears it when it stops one.
  std::optional<RecordingTriggerMode> activeMode;

  QList<DictationShortcutAction> handle(ShortcutEvent event);
};
