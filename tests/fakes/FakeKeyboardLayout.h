#pragma once
// A keyboard layout told by the test which keys type nothing; by default a US layout, on which
// the right Alt key, the right Ctrl key and F5 all do.
#include <QSet>

#include "core/platform/KeyboardLayout.h"

class FakeKeyboardLayout final : public KeyboardLayout {
 public:
  std::optional<bool> typesNothing(quint16 keyCode) const override {
    if (!readable) return std::nullopt;
    return !typing.contains(keyCode);
  }

  // The keys the layout types with (the right Alt key, 61, on an AltGr layout).
  QSet<quint16> typing;
  // False: the layout cannot be read, as without a display.
  bool readable = true;
};
