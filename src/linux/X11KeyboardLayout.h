#pragma once
// The keyboard layout of the X display, read through XKB: the names of the physical keys and
// the keysyms of every group, so that a layout with several groups ("us,de") counts a key as
// free only when it is free in each of them.
#include <QByteArray>
#include <mutex>

#include "core/platform/KeyboardLayout.h"
#include "linux/X11ErrorTrap.h"

class X11KeyboardLayout final : public KeyboardLayout {
 public:
  // displayName: the X display to read (":3"); empty for $DISPLAY. The connection is opened at
  // the first question and kept; each question reads the layout as it is then.
  explicit X11KeyboardLayout(QByteArray displayName = {});
  X11KeyboardLayout(const X11KeyboardLayout&) = delete;
  X11KeyboardLayout& operator=(const X11KeyboardLayout&) = delete;

  std::optional<bool> typesNothing(quint16 keyCode) const override;

 private:
  bool open() const;  // under mutex_

  QByteArray displayName_;
  mutable std::mutex mutex_;
  mutable X11ErrorTrap::OwnedDisplay display_;
};
