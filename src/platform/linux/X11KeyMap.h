#pragma once
// The X keysyms the shortcut logic understands, as macOS virtual key codes (the format stored
// shortcuts use on every desktop). Keysyms rather than keycodes: the keycode of a key depends
// on the server's keymap, its keysym on the layout the user chose.
#include <QtGlobal>
#include <optional>

namespace X11KeyMap {
// The key code of the keysym found at the first level of a key, or none for a keysym that no
// shortcut can name (punctuation, keypad, media keys ...). The Fn key has no keysym: X11 never
// reports it.
std::optional<quint16> keyCodeForKeysym(unsigned long keysym);
}  // namespace X11KeyMap
