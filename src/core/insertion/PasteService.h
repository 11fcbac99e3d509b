#pragma once
// Moving text through the clipboard: pasting a dictation into the frontmost application
// and copying that application's selection, each time putting the user's clipboard back.
#include <QFuture>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

struct Platform;
class Accessibility;
class KeyEventPoster;
class Pasteboard;
class Scheduler;

class PasteService {
 public:
  // Keeps the platform's clipboard, key poster, accessibility and scheduler.
  explicit PasteService(const Platform& platform);
  ~PasteService();
  PasteService(const PasteService&) = delete;
  PasteService& operator=(const PasteService&) = delete;

  // Marker types of the public clipboard-marker convention, written with empty data:
  // clipboard managers skip transient content and keep concealed content out of history.
  static QString transientType();
  static QString concealedType();

  // The paste's restore waits this long on the scheduler's clock.
  static constexpr std::chrono::milliseconds restoreDelay{600};
  // A copy looks at the clipboard this often.
  static constexpr std::chrono::milliseconds pollInterval{20};

  // Writes the text to the clipboard, posts the paste chord and puts the previous content
  // back after the restore delay on the main queue, unless someone else has used the
  // clipboard since. Main thread. True when the text was written and the chord posted.
  bool insert(const QString& text);

  // Posts the copy chord, waits up to the timeout for the clipboard to change (looking every
  // poll interval, on a thread of the global pool) and returns the copied plain text, or none;
  // the previous content is put back. The future finishes off the main thread; await it
  // (QCoro) or watch it, but never block the main thread on it: the clipboard is served there.
  QFuture<std::optional<QString>> copySelection(std::chrono::milliseconds timeout) const;

 private:
  struct State;

  std::shared_ptr<Pasteboard> pasteboard_;
  std::shared_ptr<KeyEventPoster> keyEventPoster_;
  std::shared_ptr<Accessibility> accessibility_;
  std::shared_ptr<Scheduler> scheduler_;
  // The restore this service's last paste left pending and the serial of the next, main
  // thread only; shared with that restore, which still runs when the service is gone first.
  std::shared_ptr<State> state_;
};
