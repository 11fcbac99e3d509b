#pragma once
// A scheduler whose clock moves only when the test says so. Work posted for now goes through
// the real event loop (no time is involved); delayed work and sleeping threads wait for
// advance().
#include <QCoreApplication>
#include <QPointer>
#include <condition_variable>
#include <list>
#include <mutex>
#include <vector>

#include "core/platform/MainQueue.h"
#include "core/platform/Scheduler.h"

class VirtualScheduler final : public Scheduler {
 public:
  void post(const QObject* context, std::function<void()> fn) override { MainQueue::post(context, std::move(fn)); }

  void after(Duration delay, const QObject* context, std::function<void()> fn) override {
    if (!context) return;
    std::lock_guard lock(mutex_);
    pending_.push_back({now_ + std::max(delay, Duration(0)), nextSequence_++,
                         QPointer<QObject>(const_cast<QObject*>(context)), std::move(fn)});
  }

  TimePoint now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  void blockingSleep(Duration delay) override {
    std::unique_lock lock(mutex_);
    if (delay <= Duration(0)) return;
    Sleeper self{now_ + delay};
    sleepers_.push_back(&self);
    woken_.wait(lock, [&] { return self.woken; });
  }

  // Moves the clock forward by delay, running on this (the main) thread every item that
  // falls due, in time order, at its own time; work those items schedule runs too when it
  // falls due inside the span. Posted events are delivered before and after each item.
  // Sleeping threads whose time has come are woken as the clock passes it (and run on
  // alongside, in no order with the items).
  void advance(Duration delay) {
    QCoreApplication::sendPostedEvents();
    TimePoint end;
    {
      std::lock_guard lock(mutex_);
      end = now_ + delay;
    }
    for (;;) {
      Item item;
      {
        std::lock_guard lock(mutex_);
        auto next = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
          if (it->due > end) continue;
          if (next == pending_.end() || it->due < next->due ||
              (it->due == next->due && it->sequence < next->sequence))
            next = it;
        }
        if (next == pending_.end()) {
          now_ = end;
          wakeSleepers();
          break;
        }
        item = std::move(*next);
        pending_.erase(next);
        now_ = std::max(now_, item.due);
        wakeSleepers();
      }
      if (item.context) item.fn();
      QCoreApplication::sendPostedEvents();
    }
  }

  // Items still waiting for their time (dropped contexts included until their time comes).
  int pendingCount() const {
    std::lock_guard lock(mutex_);
    return int(pending_.size());
  }

  // Threads in blockingSleep() whose time has not come. A woken thread no longer counts, even
  // before it runs again.
  int sleepingCount() const {
    std::lock_guard lock(mutex_);
    return int(sleepers_.size());
  }

 private:
  struct Sleeper {
    TimePoint due;
    bool woken = false;
  };

  // With the mutex held.
  void wakeSleepers() {
    bool any = false;
    for (auto it = sleepers_.begin(); it != sleepers_.end();) {
      if ((*it)->due > now_) {
        ++it;
        continue;
      }
      (*it)->woken = true;
      it = sleepers_.erase(it);
      any = true;
    }
    if (any) woken_.notify_all();
  }

  struct Item {
    TimePoint due;
    quint64 sequence = 0;
    QPointer<QObject> context;
    std::function<void()> fn;
  };
  mutable std::mutex mutex_;
  std::condition_variable woken_;
  std::list<Sleeper*> sleepers_;
  TimePoint now_{};
  quint64 nextSequence_ = 0;
  std::vector<Item> pending_;
};
