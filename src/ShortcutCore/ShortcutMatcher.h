#pragma once
// Turns raw key events into edges of the three shortcut roles and decides, per event, whether
// the tap swallows it. Not thread-safe by itself: the backend calls it under its own lock.
#include <QList>
#include <QSet>
#include <QString>

#include "ShortcutCore/ShortcutModels.h"
#include "platform/KeyEvents.h"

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

  const ShortcutConfiguration& configuration() const { return m_configuration; }
  const ShortcutInputState& state() const { return m_state; }
  bool holdIsActive() const { return m_holdIsActive; }
  bool toggleIsActive() const { return m_toggleIsActive; }
  bool copyAgainIsActive() const { return m_copyAgainIsActive; }
  const QList<ShortcutEvent>& pendingEvents() const { return m_pendingEvents; }
  const KeyCodeSet& consumedModifierKeyCodes() const { return m_consumedModifierKeyCodes; }
  const KeyCodeSet& consumedKeyCodes() const { return m_consumedKeyCodes; }

 private:
  bool isActive(const ShortcutBinding& binding) const;
  void refreshEdges();
  ConsumeDecision modifierDownDecision(quint16 keyCode) const;
  ConsumeDecision keyConsumeDecision(quint16 keyCode) const;
  bool isModifierPress(quint16 keyCode, quint64 flags) const;

  ShortcutConfiguration m_configuration;
  ShortcutInputState m_state;
  bool m_holdIsActive = false;
  bool m_toggleIsActive = false;
  bool m_copyAgainIsActive = false;
  QList<ShortcutEvent> m_pendingEvents;
  KeyCodeSet m_consumedModifierKeyCodes;
  KeyCodeSet m_consumedKeyCodes;
};

// The case name, for log lines.
QString caseName(ShortcutMatcher::ConsumeDecision decision);
