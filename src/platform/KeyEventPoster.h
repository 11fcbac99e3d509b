#pragma once
#include <QString>

// Posts synthetic keyboard input to the focused application.
class KeyEventPoster {
 public:
  virtual ~KeyEventPoster() = default;
  enum class Chord { paste, copy };
  // Ctrl+V / Ctrl+C, or their terminal forms when the target is a terminal.
  virtual bool postChord(Chord chord, bool terminalTarget) = 0;
  // Types the text as it stands, one grapheme at a time.
  virtual bool typeText(const QString& text) = 0;
};
