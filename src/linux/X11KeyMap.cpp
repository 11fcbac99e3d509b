#include "linux/X11KeyMap.h"

#include "core/platform/KeyEvents.h"

#include <X11/keysym.h>

namespace X11KeyMap {

namespace {
// F1 to F12: their key codes, and the names the XKB keycodes give those keys, in the same order.
constexpr quint16 functionKeys[12] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
constexpr const char* functionKeyNames[12] = {"FK01", "FK02", "FK03", "FK04", "FK05", "FK06",
                                              "FK07", "FK08", "FK09", "FK10", "FK11", "FK12"};
}  // namespace

std::optional<quint16> keyCodeForKeysym(unsigned long keysym) {
  // Letters by their position on the ANSI layout, a to z.
  static constexpr quint16 letters[26] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                          45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
  static constexpr quint16 digits[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
  if (keysym >= XK_a && keysym <= XK_z) return letters[keysym - XK_a];
  if (keysym >= XK_A && keysym <= XK_Z) return letters[keysym - XK_A];
  if (keysym >= XK_0 && keysym <= XK_9) return digits[keysym - XK_0];
  if (keysym >= XK_F1 && keysym <= XK_F12) return functionKeys[keysym - XK_F1];
  switch (keysym) {
    case XK_Left: return 123;
    case XK_Right: return 124;
    case XK_Down: return 125;
    case XK_Up: return 126;
    case XK_space: return 49;
    case XK_Return: return 36;
    case XK_Tab:
    case XK_ISO_Left_Tab: return 48;
    case XK_Escape: return 53;
    case XK_BackSpace: return 51;
    case XK_Delete: return 117;
    case XK_Caps_Lock: return KeyCodes::capsLock;
    // Super is the Command key; Alt the Option key.
    case XK_Super_L: return KeyCodes::leftCommand;
    case XK_Super_R: return KeyCodes::rightCommand;
    case XK_Shift_L: return KeyCodes::leftShift;
    case XK_Shift_R: return KeyCodes::rightShift;
    case XK_Alt_L: return KeyCodes::leftOption;
    // Layouts with AltGr put ISO_Level3_Shift on the right Alt key.
    case XK_Alt_R:
    case XK_ISO_Level3_Shift: return KeyCodes::rightOption;
    case XK_Control_L: return KeyCodes::leftControl;
    case XK_Control_R: return KeyCodes::rightControl;
    default: return std::nullopt;
  }
}

const char* xkbKeyName(quint16 keyCode) {
  switch (keyCode) {
    case KeyCodes::leftCommand: return "LWIN";
    case KeyCodes::rightCommand: return "RWIN";
    case KeyCodes::leftShift: return "LFSH";
    case KeyCodes::rightShift: return "RTSH";
    case KeyCodes::leftOption: return "LALT";
    case KeyCodes::rightOption: return "RALT";
    case KeyCodes::leftControl: return "LCTL";
    case KeyCodes::rightControl: return "RCTL";
    default: break;
  }
  for (int i = 0; i < 12; ++i)
    if (functionKeys[i] == keyCode) return functionKeyNames[i];
  return nullptr;
}

bool typesNothing(quint16 keyCode, const QList<unsigned long>& groupKeysyms) {
  if (groupKeysyms.isEmpty()) return false;
  for (unsigned long keysym : groupKeysyms)
    if (keysym == XK_ISO_Level3_Shift || keyCodeForKeysym(keysym) != keyCode) return false;
  return true;
}

}  // namespace X11KeyMap
