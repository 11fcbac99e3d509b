#pragma once
// Turns raw key events into edges of the three shortcut roles and decides, per event, whether
// the tap swallows it. Not thread-safe by itself: the backend calls it under its own lock.
#include <QList>
#include <QSet>
#include <QString>

#include "core/platform/KeyEvents.h"
#include "core/shortcuts/ShortcutModels.h"

struct ShortcutInputState {
  KeyCodeSet pressedKeyCodes;          // ordinary keys held
  KeyCodeSet pressedModifierKeyCodes;  // modifier keys held
  bool operator==(const ShortcutInputState&) const = default;
};

enum class ShortcutEvent { holdActivated, holdDeactivated, toggleActivated, toggleDeactivated, copyAgainTriggered };

// The case name, for log lines.
QString caseName(ShortcutEvent event);

class ShortcutMatcher {
 public:
  enum class ConsumeDecision { consume, passthrough };

  explicit ShortcutMatcher(ShortcutConfiguration configuration = ShortcutConfiguration::defaultConfiguration());

  void update(const ShortcutConfiguration& configuration);
  void reset();
  ConsumeDecision handle(KeyEventType type, quint16 keyCode, quint64 flags);
  QList<ShortcutEvent> drainEvents();

  const ShortcutConfiguration& configuration() const { return configuration_; }
  const ShortcutInputState& state() const { return state_; }
  bool holdIsActive() const { return holdIsActive_; }
  bool toggleIsActive() const { return toggleIsActive_; }
  bool copyAgainIsActive() const { return copyAgainIsActive_; }
  const QList<ShortcutEvent>& pendingEvents() const { return pendingEvents_; }
  const KeyCodeSet& consumedModifierKeyCodes() const { return consumedModifierKeyCodes_; }
  const KeyCodeSet& consumedKeyCodes() const { return consumedKeyCodes_; }

 private:
  bool isActive(const ShortcutBinding& binding) const;
  void refreshEdges();
  ConsumeDecision modifierDownDecision(quint16 keyCode) const;
  ConsumeDecision keyConsumeDecision(quint16 keyCode) const;
  bool isModifierPress(quint16 keyCode, quint64 flags) const;

  ShortcutConfiguration configuration_;
  ShortcutInputState state_;
  bool holdIsActive_ = false;
  bool toggleIsActive_ = false;
  bool copyAgainIsActive_ = false;
  QList<ShortcutEvent> pendingEvents_;
  KeyCodeSet consumedModifierKeyCodes_;
  KeyCodeSet consumedKeyCodes_;
};

// The case name, for log lines.
QString caseName(ShortcutMatcher::ConsumeDecision decision);
