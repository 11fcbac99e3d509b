#include "linux/X11KeyboardLayout.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstring>

#include "core/platform/Log.h"
#include "linux/LinuxHandles.h"
#include "linux/X11KeyMap.h"

namespace {
void freeKeyboard(XkbDescPtr keyboard) { XkbFreeKeyboard(keyboard, 0, True); }
using Keyboard = LinuxHandles::Owned<XkbDescRec, freeKeyboard>;
}  // namespace

X11KeyboardLayout::X11KeyboardLayout(QByteArray displayName) : displayName_(std::move(displayName)) {}

bool X11KeyboardLayout::open() const {
  if (display_) return true;
  int major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
  Display* opened =
      XkbOpenDisplay(displayName_.isEmpty() ? nullptr : displayName_.data(), nullptr, nullptr, &major, &minor, &reason);
  if (!opened) {
    qCWarning(lcPlatform, "keyboard layout: cannot open the X display with XKB (reason %d)", reason);
    return false;
  }
  display_ = X11ErrorTrap::OwnedDisplay(opened, QStringLiteral("keyboard layout"), lcPlatform(),
                                        X11ErrorTrap::Errors::unexpected);
  return true;
}

std::optional<bool> X11KeyboardLayout::typesNothing(quint16 keyCode) const {
  const char* name = X11KeyMap::xkbKeyName(keyCode);
  std::lock_guard lock(mutex_);
  if (!open()) return std::nullopt;
  // A fresh copy of the map each time: the user may have switched layouts since.
  Keyboard keyboard(XkbGetMap(display_.get(), XkbKeySymsMask, XkbUseCoreKbd));
  if (!keyboard || XkbGetNames(display_.get(), XkbKeyNamesMask, keyboard.get()) != Success || !keyboard->names ||
      !keyboard->names->keys)
    return std::nullopt;
  if (!name) return false;
  for (int keycode = keyboard->min_key_code; keycode <= keyboard->max_key_code; ++keycode) {
    if (std::strncmp(keyboard->names->keys[keycode].name, name, XkbKeyNameLength) != 0) continue;
    QList<unsigned long> keysyms;
    for (int group = 0; group < XkbKeyNumGroups(keyboard.get(), keycode); ++group)
      keysyms.append(XkbKeySymEntry(keyboard.get(), keycode, 0, group));
    return X11KeyMap::typesNothing(keyCode, keysyms);
  }
  return false;
}
