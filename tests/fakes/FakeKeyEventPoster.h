#pragma once
// Records the chords and the characters it is asked to post; can be told to fail, and to
// report a held modifier key (then it refuses to post, as the real poster does).
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <functional>

#include "core/platform/KeyEventPoster.h"

class FakeKeyEventPoster : public KeyEventPoster {
 public:
  bool modifiersHeld() override { return modifierHeld.load(); }

  bool postChord(Chord chord) override {
    if (beforePost) beforePost();
    if (modifierHeld.load()) {
      ++refusedWhileHeld;
      return false;
    }
    {
      QMutexLocker lock(&mutex_);
      chords_.append(chord);
    }
    if (!chordSucceeds) return false;
    if (onChord) onChord(chord);
    return true;
  }

  std::unique_ptr<TypingSession> beginTyping(const QString& text) override {
    if (beforePost) beforePost();
    if (modifierHeld.load()) {
      ++refusedWhileHeld;
      return nullptr;
    }
    ++sessionsBegun;
    announced = text;
    if (!canType) return nullptr;
    return std::make_unique<Session>(*this);
  }

  QList<Chord> chords() {
    QMutexLocker lock(&mutex_);
    return chords_;
  }

  std::atomic<bool> modifierHeld{false};  // the user holds a modifier key
  std::atomic<int> refusedWhileHeld{0};   // chords and bursts refused because of it
  bool chordSucceeds = true;
  std::function<void(Chord)> onChord;  // runs after a chord was "posted", on the caller's thread
  std::function<void()> beforePost;    // runs as a chord or a burst is asked for, before anything else
  bool canType = true;
  QSet<QString> failingCharacters;      // graphemes whose posting fails
  QStringList typed;                   // graphemes posted, in order
  QString announced;                   // the text the last burst was begun for
  int sessionsBegun = 0;
  int sessionsEnded = 0;

 private:
  class Session : public TypingSession {
   public:
    explicit Session(FakeKeyEventPoster& poster) : poster_(poster) {}
    ~Session() override { ++poster_.sessionsEnded; }
    bool typeCharacter(const QString& grapheme) override {
      if (poster_.failingCharacters.contains(grapheme)) return false;
      poster_.typed.append(grapheme);
      return true;
    }

   private:
    FakeKeyEventPoster& poster_;
  };

  QMutex mutex_;
  QList<Chord> chords_;
};
