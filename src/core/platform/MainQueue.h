#pragma once
// Work handed to the main thread, from any thread. The context object ends the work's
// life: when it is destroyed before the work runs, the work is dropped.
#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

namespace MainQueue {
// Runs fn on the main thread's event loop, after the current event.
void post(std::function<void()> fn);
void post(const QObject* context, std::function<void()> fn);
// Runs fn on the main thread after the delay.
void after(int milliseconds, const QObject* context, std::function<void()> fn);
bool isMainThread();

// While a Hold lives on a thread, the work that thread posts waits in it; release() (or the
// end of the Hold) posts it, in order. For a thread that must finish a step of its own before
// the main thread acts on what it posted. One Hold per thread at a time.
class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  void release();

 private:
  friend void post(const QObject* context, std::function<void()> fn);
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> held_;
  bool active_ = true;
};
}  // namespace MainQueue
