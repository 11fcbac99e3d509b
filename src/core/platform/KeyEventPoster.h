#pragma once
// Posts synthetic keyboard input to the focused application.
#include <QString>
#include <memory>

// One burst of typing: holds the connection and the keyboard layout for it, and undoes
// any temporary change it made to the layout when it ends.
class TypingSession {
 public:
  virtual ~TypingSession() = default;
  // Posts one user-perceived character (one grapheme cluster) as key presses and
  // releases without modifiers of the user's; false when it could not be posted.
  virtual bool typeCharacter(const QString& grapheme) = 0;
};

class KeyEventPoster {
 public:
  enum class Chord { paste, copy };

  virtual ~KeyEventPoster() = default;
  // Whether the user holds a modifier key now. The display server adds it to every key we
  // post (Ctrl+letter instead of the letter), so nothing is posted while one is held: the
  // caller waits for the release without blocking, then posts. Any thread; one quick query.
  virtual bool modifiersHeld() = 0;
  // The paste or copy chord for the focused window (its terminal form in a terminal); false,
  // at once, while a modifier key is held.
  virtual bool postChord(Chord chord) = 0;
  // Starts a typing burst for the text that follows (its characters are then passed one by
  // one, so the layout can be prepared for them); null when no key event can be posted now,
  // as while a modifier key is held.
  virtual std::unique_ptr<TypingSession> beginTyping(const QString& text) = 0;
};
