#pragma once
// Which virtual key codes are modifier keys, and the keyboard-event flag each one sets.
#include <QtGlobal>

#include <optional>

namespace ModifierKeyEventState {
bool isModifierKeyCode(quint16 keyCode);
// The device-independent flag (KeyFlags::command etc.); none for Caps Lock and ordinary keys.
std::optional<quint64> mappedFlag(quint16 keyCode);
// The side-specific device flag of a two-sided modifier key (KeyFlags::leftCommand etc.); none for
// Fn, Caps Lock and ordinary keys.
std::optional<quint64> sideFlag(quint16 keyCode);
}  // namespace ModifierKeyEventState
