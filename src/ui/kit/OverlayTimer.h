#pragma once
// One pending wake-up on the app's scheduler, replaced by each schedule() and dropped by
// cancel() or the timer's destruction: the overlay's only way of waiting, so that nothing of
// it stays queued once it is hidden.
#include <QObject>
#include <functional>
#include <memory>

#include "core/platform/Scheduler.h"

class OverlayTimer {
 public:
  OverlayTimer(Scheduler* scheduler, std::function<void()> fire);

  // Runs fire once after delay; a wake-up already pending is dropped.
  void schedule(Scheduler::Duration delay);
  // Runs fire after delay at the latest: a wake-up already pending that sooner is kept.
  void scheduleWithin(Scheduler::Duration delay);
  void cancel();
  bool isPending() const { return token_ != nullptr; }
  Scheduler* scheduler() const { return scheduler_; }

 private:
  Scheduler* scheduler_;
  std::function<void()> fire_;
  std::unique_ptr<QObject> token_;
  Scheduler::TimePoint due_{};
};
