#include "ShortcutCore/ShortcutMatcher.h"

#include <utility>

#include "ShortcutCore/ModifierKeyEventState.h"

QString caseName(ShortcutEvent event) {
  switch (event) {
    case ShortcutEvent::holdActivated: return QStringLiteral("holdActivated");
    case ShortcutEvent::holdDeactivated: return QStringLiteral("holdDeactivated");
    case ShortcutEvent::toggleActivated: return QStringLiteral("toggleActivated");
    case ShortcutEvent::toggleDeactivated: return QStringLiteral("toggleDeactivated");
    case ShortcutEvent::copyAgainTriggered: return QStringLiteral("copyAgainTriggered");
  }
  return {};
}

QString caseName(ShortcutMatcher::ConsumeDecision decision) {
  return decision == ShortcutMatcher::ConsumeDecision::consume ? QStringLiteral("consume")
                                                               : QStringLiteral("passthrough");
}

ShortcutMatcher::ShortcutMatcher(ShortcutConfiguration configuration) : m_configuration(std::move(configuration)) {
  m_state.pressedKeyCodes.reserve(8);
  m_state.pressedModifierKeyCodes.reserve(16);
  m_consumedKeyCodes.reserve(8);
  m_consumedModifierKeyCodes.reserve(16);
}

void ShortcutMatcher::update(const ShortcutConfiguration& configuration) {
  if (configuration == m_configuration) return;
  m_configuration = configuration;
  reset();
}

void ShortcutMatcher::reset() {
  m_state.pressedKeyCodes.clear();
  m_state.pressedModifierKeyCodes.clear();
  m_holdIsActive = m_toggleIsActive = m_copyAgainIsActive = false;
  m_pendingEvents.clear();
  m_consumedModifierKeyCodes.clear();
  m_consumedKeyCodes.clear();
}

QList<ShortcutEvent> ShortcutMatcher::drainEvents() { return std::exchange(m_pendingEvents, {}); }

bool ShortcutMatcher::isActive(const ShortcutBinding& binding) const {
  if (binding.kind == ShortcutBindingKind::disabled) return false;
  const KeyCodeSet& held = m_state.pressedModifierKeyCodes;
  if (!ShortcutBinding::modifiersFor(held).contains(binding.modifiers)) return false;
  if (binding.exactModifierKeyCodes &&
      !ShortcutBinding::exactModifierKeyCodesMatch(held, *binding.exactModifierKeyCodes,
                                                   m_configuration.permittedAdditionalExactMatchModifiers))
    return false;
  if (binding.kind == ShortcutBindingKind::modifierKey) return held.contains(binding.keyCode);
  return m_state.pressedKeyCodes.contains(binding.keyCode);
}

void ShortcutMatcher::refreshEdges() {
  const bool hold = isActive(m_configuration.hold);
  const bool toggle = isActive(m_configuration.toggle);
  const bool copyAgain = isActive(m_configuration.copyAgain);
  if (hold != m_holdIsActive) {
    m_pendingEvents.append(hold ? ShortcutEvent::holdActivated : ShortcutEvent::holdDeactivated);
    m_holdIsActive = hold;
  }
  if (toggle != m_toggleIsActive) {
    m_pendingEvents.append(toggle ? ShortcutEvent::toggleActivated : ShortcutEvent::toggleDeactivated);
    m_toggleIsActive = toggle;
  }
  if (copyAgain != m_copyAgainIsActive) {
    m_copyAgainIsActive = copyAgain;
    if (copyAgain) m_pendingEvents.append(ShortcutEvent::copyAgainTriggered);
  }
}

ShortcutMatcher::ConsumeDecision ShortcutMatcher::modifierDownDecision(quint16 keyCode) const {
  if (m_holdIsActive || m_toggleIsActive || m_copyAgainIsActive) return ConsumeDecision::consume;
  for (const ShortcutBinding* b : {&m_configuration.hold, &m_configuration.toggle, &m_configuration.copyAgain}) {
    if (b->kind == ShortcutBindingKind::modifierKey && b->keyCode == keyCode) return ConsumeDecision::consume;
  }
  return ConsumeDecision::passthrough;
}

ShortcutMatcher::ConsumeDecision ShortcutMatcher::keyConsumeDecision(quint16 keyCode) const {
  const KeyCodeSet& held = m_state.pressedModifierKeyCodes;
  for (const ShortcutBinding* b : {&m_configuration.hold, &m_configuration.toggle, &m_configuration.copyAgain}) {
    if (b->kind != ShortcutBindingKind::key || b->keyCode != keyCode) continue;
    if (!ShortcutBinding::modifiersFor(held).contains(b->modifiers)) continue;
    if (b->exactModifierKeyCodes &&
        !ShortcutBinding::exactModifierKeyCodesMatch(held, *b->exactModifierKeyCodes,
                                                     m_configuration.permittedAdditionalExactMatchModifiers))
      continue;
    if (m_state.pressedKeyCodes.contains(keyCode)) return ConsumeDecision::consume;
  }
  return ConsumeDecision::passthrough;
}

// Whether a flags-changed event for a modifier key is its press. The generic flag alone cannot
// tell the release of one Command key while the other is still held from a press (the flag stays
// set), which would leave the released key held for good. So: when the event carries side bits,
// the key's own side bit decides; without them, a two-sided key that is already held while its
// generic flag stays set is being released.
bool ShortcutMatcher::isModifierPress(quint16 keyCode, quint64 flags) const {
  const std::optional<quint64> side = ModifierKeyEventState::sideFlag(keyCode);
  if (side && (flags & KeyFlags::deviceSideMask) != 0) return (flags & *side) != 0;
  const quint64 generic = ModifierKeyEventState::mappedFlag(keyCode).value_or(KeyFlags::function);
  if ((flags & generic) == 0) return false;
  if (side && m_state.pressedModifierKeyCodes.contains(keyCode)) return false;
  return true;
}

ShortcutMatcher::ConsumeDecision ShortcutMatcher::handle(KeyEventType type, quint16 keyCode, quint64 flags) {
  switch (type) {
    case KeyEventType::keyDown: {
      if (ModifierKeyEventState::isModifierKeyCode(keyCode)) return ConsumeDecision::passthrough;
      m_state.pressedKeyCodes.insert(keyCode);
      refreshEdges();
      const ConsumeDecision decision = keyConsumeDecision(keyCode);
      if (decision == ConsumeDecision::consume) m_consumedKeyCodes.insert(keyCode);
      return decision;
    }
    case KeyEventType::keyUp: {
      if (ModifierKeyEventState::isModifierKeyCode(keyCode)) return ConsumeDecision::passthrough;
      const ConsumeDecision decision =
          m_consumedKeyCodes.contains(keyCode) ? ConsumeDecision::consume : ConsumeDecision::passthrough;
      m_state.pressedKeyCodes.remove(keyCode);
      refreshEdges();
      m_consumedKeyCodes.remove(keyCode);
      return decision;
    }
    case KeyEventType::flagsChanged: {
      if (keyCode == 0) {
        m_state.pressedModifierKeyCodes.clear();
        for (const ModifierKey& key : modifierKeys) {
          if (flags & key.generic) m_state.pressedModifierKeyCodes.insert(key.keyCode);
        }
        refreshEdges();
        return ConsumeDecision::passthrough;
      }
      if (!ModifierKeyEventState::isModifierKeyCode(keyCode)) return ConsumeDecision::passthrough;
      if (isModifierPress(keyCode, flags)) {
        m_state.pressedModifierKeyCodes.insert(keyCode);
        refreshEdges();
        const ConsumeDecision decision = modifierDownDecision(keyCode);
        if (decision == ConsumeDecision::consume) m_consumedModifierKeyCodes.insert(keyCode);
        return decision;
      }
      const ConsumeDecision decision =
          m_consumedModifierKeyCodes.contains(keyCode) ? ConsumeDecision::consume : ConsumeDecision::passthrough;
      m_state.pressedModifierKeyCodes.remove(keyCode);
      refreshEdges();
      m_consumedModifierKeyCodes.remove(keyCode);
      return decision;
    }
    case KeyEventType::tapDisabled:
      return ConsumeDecision::passthrough;
  }
  return ConsumeDecision::passthrough;
}
