#include "core/shortcuts/ModifierKeyEventState.h"

#include "core/platform/KeyEvents.h"

namespace ModifierKeyEventState {

bool isModifierKeyCode(quint16 keyCode) { return findModifierKey(keyCode) != nullptr; }

std::optional<quint64> mappedFlag(quint16 keyCode) {
  if (const ModifierKey* key = findModifierKey(keyCode)) return key->generic;
  return std::nullopt;
}

std::optional<quint64> sideFlag(quint16 keyCode) {
  const ModifierKey* key = findModifierKey(keyCode);
  if (!key || key->side == 0) return std::nullopt;
  return key->side;
}

}  // namespace ModifierKeyEventState
