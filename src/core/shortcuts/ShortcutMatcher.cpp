#include "core/shortcuts/ShortcutMatcher.h"

#include <utility>

#include "core/shortcuts/ModifierKeyEventState.h"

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

ShortcutMatcher::ShortcutMatcher(ShortcutConfiguration configuration) : configuration_(std::move(configuration)) {
  state_.pressedKeyCodes.reserve(8);
  state_.pressedModifierKeyCodes.reserve(16);
  consumedKeyCodes_.reserve(8);
  consumedModifierKeyCodes_.reserve(16);
}

void ShortcutMatcher::update(const ShortcutConfiguration& configuration) {
  if (configuration == configuration_) return;
  configuration_ = configuration;
  reset();
}

void ShortcutMatcher::reset() {
  state_.pressedKeyCodes.clear();
  state_.pressedModifierKeyCodes.clear();
  holdIsActive_ = toggleIsActive_ = copyAgainIsActive_ = false;
  pendingEvents_.clear();
  consumedModifierKeyCodes_.clear();
  consumedKeyCodes_.clear();
}

QList<ShortcutEvent> ShortcutMatcher::drainEvents() { return std::exchange(pendingEvents_, {}); }

bool ShortcutMatcher::isActive(const ShortcutBinding& binding) const {
  if (!binding.isEnabled()) return false;
  const KeyCodeSet& held = state_.pressedModifierKeyCodes;
  if (!ShortcutBinding::modifiersFor(held).contains(binding.modifiers)) return false;
  if (binding.exactModifierKeyCodes &&
      !ShortcutBinding::exactModifierKeyCodesMatch(held, *binding.exactModifierKeyCodes,
                                                   configuration_.permittedAdditionalExactMatchModifiers))
    return false;
  if (binding.kind == ShortcutBindingKind::modifierKey) return held.contains(binding.keyCode);
  return state_.pressedKeyCodes.contains(binding.keyCode);
}

void ShortcutMatcher::refreshEdges() {
  const bool hold = isActive(configuration_.hold);
  const bool toggle = isActive(configuration_.toggle);
  const bool copyAgain = isActive(configuration_.copyAgain);
  if (hold != holdIsActive_) {
    pendingEvents_.append(hold ? ShortcutEvent::holdActivated : ShortcutEvent::holdDeactivated);
    holdIsActive_ = hold;
  }
  if (toggle != toggleIsActive_) {
    pendingEvents_.append(toggle ? ShortcutEvent::toggleActivated : ShortcutEvent::toggleDeactivated);
    toggleIsActive_ = toggle;
  }
  if (copyAgain != copyAgainIsActive_) {
    copyAgainIsActive_ = copyAgain;
    if (copyAgain) pendingEvents_.append(ShortcutEvent::copyAgainTriggered);
  }
}

ShortcutMatcher::ConsumeDecision ShortcutMatcher::modifierDownDecision(quint16 keyCode) const {
  if (holdIsActive_ || toggleIsActive_ || copyAgainIsActive_) return ConsumeDecision::consume;
  for (const ShortcutBinding* b : {&configuration_.hold, &configuration_.toggle, &configuration_.copyAgain}) {
    if (b->kind == ShortcutBindingKind::modifierKey && b->keyCode == keyCode) return ConsumeDecision::consume;
  }
  return ConsumeDecision::passthrough;
}

ShortcutMatcher::ConsumeDecision ShortcutMatcher::keyConsumeDecision(quint16 keyCode) const {
  const KeyCodeSet& held = state_.pressedModifierKeyCodes;
  for (const ShortcutBinding* b : {&configuration_.hold, &configuration_.toggle, &configuration_.copyAgain}) {
    if (b->kind != ShortcutBindingKind::key || b->keyCode != keyCode) continue;
    if (!ShortcutBinding::modifiersFor(held).contains(b->modifiers)) continue;
    if (b->exactModifierKeyCodes &&
        !ShortcutBinding::exactModifierKeyCodesMatch(held, *b->exactModifierKeyCodes,
                                                     configuration_.permittedAdditionalExactMatchModifiers))
      continue;
    if (state_.pressedKeyCodes.contains(keyCode)) return ConsumeDecision::consume;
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
  if (side && state_.pressedModifierKeyCodes.contains(keyCode)) return false;
  return true;
}

ShortcutMatcher::ConsumeDecision ShortcutMatcher::handle(KeyEventType type, quint16 keyCode, quint64 flags) {
  switch (type) {
    case KeyEventType::keyDown: {
      if (ModifierKeyEventState::isModifierKeyCode(keyCode)) return ConsumeDecision::passthrough;
      state_.pressedKeyCodes.insert(keyCode);
      refreshEdges();
      const ConsumeDecision decision = keyConsumeDecision(keyCode);
      if (decision == ConsumeDecision::consume) consumedKeyCodes_.insert(keyCode);
      return decision;
    }
    case KeyEventType::keyUp: {
      if (ModifierKeyEventState::isModifierKeyCode(keyCode)) return ConsumeDecision::passthrough;
      const ConsumeDecision decision =
          consumedKeyCodes_.contains(keyCode) ? ConsumeDecision::consume : ConsumeDecision::passthrough;
      state_.pressedKeyCodes.remove(keyCode);
      refreshEdges();
      consumedKeyCodes_.remove(keyCode);
      return decision;
    }
    case KeyEventType::flagsChanged: {
      if (keyCode == 0) {
        state_.pressedModifierKeyCodes.clear();
        for (const ModifierKey& key : modifierKeys) {
          if (flags & key.generic) state_.pressedModifierKeyCodes.insert(key.keyCode);
        }
        refreshEdges();
        return ConsumeDecision::passthrough;
      }
      if (!ModifierKeyEventState::isModifierKeyCode(keyCode)) return ConsumeDecision::passthrough;
      if (isModifierPress(keyCode, flags)) {
        state_.pressedModifierKeyCodes.insert(keyCode);
        refreshEdges();
        const ConsumeDecision decision = modifierDownDecision(keyCode);
        if (decision == ConsumeDecision::consume) consumedModifierKeyCodes_.insert(keyCode);
        return decision;
      }
      const ConsumeDecision decision =
          consumedModifierKeyCodes_.contains(keyCode) ? ConsumeDecision::consume : ConsumeDecision::passthrough;
      state_.pressedModifierKeyCodes.remove(keyCode);
      refreshEdges();
      consumedModifierKeyCodes_.remove(keyCode);
      return decision;
    }
    case KeyEventType::tapDisabled: return ConsumeDecision::passthrough;
  }
  return ConsumeDecision::passthrough;
}
