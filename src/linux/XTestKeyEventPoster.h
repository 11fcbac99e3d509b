#pragma once
// Synthetic keyboard input through the XTest extension, on a display connection of its own.
//
// Characters are typed by the keys the current layout has for them (with Shift where the
// layout puts them on the second level). A character the layout lacks is typed through a
// borrowed key: a keycode the layout leaves empty is given the character's keysym, pressed,
// and emptied again when the burst ends. Applications look a key up in the layout as they
// read the event, later than we post it, and read the layout again from the server when
// they get round to it: a borrowed key that is emptied or given another keysym before the
// target has read its presses types nothing. The burst's characters are therefore given
// keys before the first is typed, and a borrowed key only changes once the target has
// answered a _NET_WM_PING sent after its last press (it handles its events in order, so
// by then it has read every key). A target that does not answer pings cannot tell us: its
// borrowed keys stay filled until the next burst begins or the poster goes.
//
// Nothing is posted while the user holds a modifier key: the server would add it to every
// posted key (Ctrl+letter instead of the letter). A chord or a burst asked for meanwhile is
// refused at once; waiting for the release is the caller's, which can do it without
// blocking its thread.
#include <QString>
#include <QVector>
#include <mutex>
#include <optional>

#include "core/platform/KeyEventPoster.h"
#include "linux/X11ErrorTrap.h"

class XTestKeyEventPoster : public KeyEventPoster {
 public:
  struct Timing {
    // Longest wait for the target's answer to a ping: only a hung target takes this long.
    int pingTimeoutMs = 3000;
    // Before a borrowed key is given a new keysym for a target that does not answer pings,
    // when the text needs more characters than there are free keys: nothing better is known.
    int unconfirmedRemapPauseMs = 50;
  };

  XTestKeyEventPoster();
  explicit XTestKeyEventPoster(Timing timing);
  ~XTestKeyEventPoster() override;
  XTestKeyEventPoster(const XTestKeyEventPoster&) = delete;
  XTestKeyEventPoster& operator=(const XTestKeyEventPoster&) = delete;

  bool isAvailable() const { return display_ != nullptr; }
  bool modifiersHeld() override;
  bool postChord(Chord chord) override;
  std::unique_ptr<TypingSession> beginTyping(const QString& text) override;

 private:
  class Session;
  // Whether a modifier key is held now; none when the keyboard state cannot be read. Under mutex_.
  std::optional<bool> readModifiersHeld();
  bool modifiersUp();  // false, too, when the state cannot be read: nothing is posted then
  bool focusedWindowIsTerminal();
  void tap(unsigned keycode, bool withShift);
  void discardEvents();
  void emptyLeftKeys();

  struct _XDisplay* display_ = nullptr;
  X11ErrorTrap::Registration trap_;
  struct LeftKey {
    unsigned keycode = 0;
    unsigned long keysym = 0;
  };
  QVector<LeftKey> leftFilled_;  // borrowed keys of a burst whose target could not confirm it
  Timing timing_;
  std::mutex mutex_;  // one burst at a time on the connection
};
