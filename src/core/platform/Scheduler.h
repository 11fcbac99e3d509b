#pragma once
// The one clock of the app and the way work reaches the main thread, now or later. The app
// runs on QtScheduler; tests run on a virtual scheduler whose clock moves only when the test
// advances it, so no test waits on the wall clock.
#include <QObject>
#include <chrono>
#include <coroutine>
#include <functional>

class Scheduler {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = std::chrono::milliseconds;

  virtual ~Scheduler() = default;

  // Runs fn on the main thread after the current event; callable from any thread. The
  // context ends the work's life: destroyed before the work runs, the work is dropped.
  virtual void post(const QObject* context, std::function<void()> fn) = 0;
  // Runs fn on the main thread once delay has passed on this scheduler's clock; any thread.
  virtual void after(Duration delay, const QObject* context, std::function<void()> fn) = 0;
  // The monotonic time of this scheduler's clock; any thread.
  virtual TimePoint now() const = 0;
  // Blocks the calling thread, never the main thread, until delay has passed on this clock:
  // for work that waits in steps on a worker thread. Needs nothing of the main thread.
  virtual void blockingSleep(Duration delay) = 0;

  // `co_await scheduler.sleep(delay, context)` in a main-thread coroutine: resumes after the
  // delay, or never when the context is destroyed first (the caller's frame then ends with
  // the task that owns it).
  struct SleepAwaiter {
    Scheduler& scheduler;
    Duration delay;
    const QObject* context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
      scheduler.after(delay, context, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
  };
  SleepAwaiter sleep(Duration delay, const QObject* context) { return SleepAwaiter{*this, delay, context}; }
};

// The event loop's scheduler: QTimer for delays, the steady clock for now() and for a
// worker's sleep.
class QtScheduler final : public Scheduler {
 public:
  void post(const QObject* context, std::function<void()> fn) override;
  void after(Duration delay, const QObject* context, std::function<void()> fn) override;
  TimePoint now() const override;
  void blockingSleep(Duration delay) override;
};
