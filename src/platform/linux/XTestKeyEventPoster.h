#pragma once
// Synthetic keyboard input through the XTest extension, on a display connection of its own.
//
// Characters are typed by the keys the current layout has for them (with Shift where the
// layout puts them on the second level). A character the layout lacks is typed through a
// borrowed key: a keycode the layout leaves empty is given the character's keysym, pressed,
// and emptied again when the burst ends. Applications look a key up in the layout as they
// read the event, later than we post it; a borrowed key is therefore only given a new
// keysym, or emptied, after a short pause that lets them catch up.
//
// Nothing is posted while the user holds a modifier key: the server would add it to every
// posted key (Ctrl+letter instead of the letter). Posting waits for its release, bounded.
#include <QString>
#include <QVector>
#include <mutex>

#include "platform/KeyEventPoster.h"
#include "platform/linux/X11ErrorTrap.h"

class XTestKeyEventPoster : public KeyEventPoster {
 public:
  struct Timing {
    int modifierReleaseTimeoutMs = 1500;  // longest wait for the user's modifiers to go up
    int remapPauseMs = 20;                // before a borrowed key is given a new keysym or emptied
    // After a batch of borrowed keys was filled. Without it a freshly started Qt window
    // read its first batches with the old layout and dropped those characters.
    int remapSettleMs = 40;
  };

  XTestKeyEventPoster();
  explicit XTestKeyEventPoster(Timing timing);
  ~XTestKeyEventPoster() override;
  XTestKeyEventPoster(const XTestKeyEventPoster&) = delete;
  XTestKeyEventPoster& operator=(const XTestKeyEventPoster&) = delete;

  bool isAvailable() const { return display_ != nullptr; }
  bool postChord(Chord chord) override;
  std::unique_ptr<TypingSession> beginTyping(const QString& text) override;

 private:
  class Session;
  bool modifiersUp();
  bool waitForModifierRelease();
  bool focusedWindowIsTerminal();
  void tap(unsigned keycode, bool withShift);
  void discardEvents();

  struct _XDisplay* display_ = nullptr;
  X11ErrorTrap::Registration trap_;
  Timing timing_;
  std::mutex mutex_;  // one burst at a time on the connection
};
