#pragma once
// The X keysyms the shortcut logic understands, as macOS virtual key codes (the format stored
// shortcuts use on every desktop). Keysyms rather than keycodes: the keycode of a key depends
// on the server's keymap, its keysym on the layout the user chose.
#include <QList>
#include <QtGlobal>
#include <optional>

namespace X11KeyMap {
// The key code of the keysym found at the first level of a key, or none for a keysym that no
// shortcut can name (punctuation, keypad, media keys ...). The Fn key has no keysym: X11 never
// reports it.
std::optional<quint16> keyCodeForKeysym(unsigned long keysym);

// The XKB name of the physical key at the place of a key code on a PC keyboard ("RALT" for the
// right Alt key, "FK05" for F5), which every layout keeps whatever it puts on the key; null for
// a key code that names no modifier or function key.
const char* xkbKeyName(quint16 keyCode);

// Whether a key with these keysyms (the first level of each group of the layout) is the key of
// `keyCode` and types nothing: every group gives a keysym of that key code. AltGr
// (ISO_Level3_Shift, which the tap takes for the right Alt key) picks the characters of other
// keys, a Compose key types, and a key without keysyms is not there: none of them is.
bool typesNothing(quint16 keyCode, const QList<unsigned long>& groupKeysyms);
}  // namespace X11KeyMap
