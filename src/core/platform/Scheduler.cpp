#include "core/platform/Scheduler.h"

#include <thread>

#include "core/platform/MainQueue.h"

void QtScheduler::post(const QObject* context, std::function<void()> fn) { MainQueue::post(context, std::move(fn)); }

void QtScheduler::after(Duration delay, const QObject* context, std::function<void()> fn) {
  MainQueue::after(int(delay.count()), context, std::move(fn));
}

Scheduler::TimePoint QtScheduler::now() const { return Clock::now(); }

void QtScheduler::blockingSleep(Duration delay) {
  Q_ASSERT(!MainQueue::isMainThread());
  std::this_thread::sleep_for(delay);
}
