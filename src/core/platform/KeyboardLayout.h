#pragma once
// What the keyboard layout in use does with a key, for the texts that suggest a key to bind.
// A key the layout types with (AltGr picking @, € or { on the right Alt key of a German
// layout; a Compose key) would start a dictation at every such character, so the app suggests
// only a key that types nothing.
#include <QtGlobal>
#include <optional>

class KeyboardLayout {
 public:
  virtual ~KeyboardLayout() = default;
  // Whether the physical key at the place of `keyCode` on a PC keyboard (a key code of
  // KeyEvents.h: 61 the right Alt key, 62 the right Ctrl key, 96 F5) is on the layout and, in
  // every group the layout has, is that key and nothing else: a plain modifier, or the function
  // key itself. False for a key the layout has made a level or group shift (AltGr), a Compose
  // key or another key; none when the layout cannot be read (no display).
  virtual std::optional<bool> typesNothing(quint16 keyCode) const = 0;
};
