#pragma once
// The keyboard event tap on X11, on a thread of its own with its own X connection.
//
// Watching: XInput2 raw key events on the root window show every key of every keyboard, the
// modifier keys alone and each side apart, whatever window has the focus and whatever grab is
// active. Swallowing: raw events cannot be withheld, so each key the shortcut logic may claim
// (setGrabbedKeys) is grabbed passively on the root window, synchronously: its press freezes
// the keyboard until the handler has decided on the matching raw event; a claimed press keeps
// the grab (its release and the keys typed while it is held come to this connection and are
// dropped), a passed one is replayed to the focused window as if there were no grab. A kept
// grab is moved from the root window onto the focus window itself, so that the focused
// application keeps its keyboard focus (and its selection) while the key is held.
// The thread sleeps in poll() on the X connection and a wake-up pipe: no wake-ups while idle.
#include <QByteArray>
#include <memory>

#include "core/platform/KeyEvents.h"

class X11KeyEventTap final : public KeyEventTap {
 public:
  // The display to watch; empty: $DISPLAY.
  explicit X11KeyEventTap(QByteArray displayName = {});
  ~X11KeyEventTap() override;
  X11KeyEventTap(const X11KeyEventTap&) = delete;
  X11KeyEventTap& operator=(const X11KeyEventTap&) = delete;

  bool start(Handler handler, QString* whyNot) override;
  void stop() override;
  void setGrabbedKeys(const QList<GrabbedKey>& keys) override;
  // From the keymap the tap thread loaded last, sides kept (Shift_R is right Shift).
  std::optional<quint16> keyCodeForNativeScanCode(quint32 nativeScanCode) const override;
  // Marks the tap's event stream from the calling thread's own connection (a property change
  // on a window of the tap's, which the server reports in order with the key events, waited
  // for with a round trip): every key the server had taken before comes ahead of the mark,
  // every key it takes after this call returns comes behind it. done runs at the mark.
  void afterPendingEvents(std::function<void()> done) override;

  // How often the tap thread has woken up since start (benchmarks: idle cost).
  quint64 wakeUps() const;
  // How many times a set of grabs has been put in place since start (at start, on each
  // setGrabbedKeys, on each keymap change): tests wait for it before typing.
  quint64 grabSetsApplied() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
