#include "ShortcutCore/ModifierKeyEventState.h"

#include "platform/KeyEvents.h"

namespace ModifierKeyEventState {

bool isModifierKeyCode(quint16 keyCode) {
  switch (keyCode) {
    case 54: case 55: case 56: case 58: case 59: case 60: case 61: case 62: case 63:
      return true;
    default:
      return false;
  }
}

std::optional<quint64> mappedFlag(quint16 keyCode) {
  switch (keyCode) {
    case 54: case 55: return KeyFlags::command;
    case 56: case 60: return KeyFlags::shift;
    case 58: case 61: return KeyFlags::option;
    case 59: case 62: return KeyFlags::control;
    case 63: return KeyFlags::function;
    default: return std::nullopt;
  }
}

std::optional<quint64> sideFlag(quint16 keyCode) {
  switch (keyCode) {
    case 55: return KeyFlags::leftCommand;
    case 54: return KeyFlags::rightCommand;
    case 56: return KeyFlags::leftShift;
    case 60: return KeyFlags::rightShift;
    case 58: return KeyFlags::leftOption;
    case 61: return KeyFlags::rightOption;
    case 59: return KeyFlags::leftControl;
    case 62: return KeyFlags::rightControl;
    default: return std::nullopt;
  }
}

}  // namespace ModifierKeyEventState
