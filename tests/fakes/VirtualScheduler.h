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

#include "platform/MainQueue.h"
#include "platform/Scheduler.h"

class VirtualScheduler final : public Scheduler {
 public:
  void post(const QObject* context, std::function<void()> fn) override { MainQueue::post(context, std::move(fn)); }

  void after(Duration delay, const QObject* context, std::function<void()> fn) override {
    if (!context) return;
    std::lock_guard lock(m_mutex);
    m_pending.push_back({m_now + std::max(delay, Duration(0)), m_nextSequence++,
                         QPointer<QObject>(const_cast<QObject*>(context)), std::move(fn)});
  }

  TimePoint now() const override {
    std::lock_guard lock(m_mutex);
    return m_now;
  }

  void blockingSleep(Duration delay) override {
    std::unique_lock lock(m_mutex);
    if (delay <= Duration(0)) return;
    Sleeper self{m_now + delay};
    m_sleepers.push_back(&self);
    m_woken.wait(lock, [&] { return self.woken; });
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
      std::lock_guard lock(m_mutex);
      end = m_now + delay;
    }
    for (;;) {
      Item item;
      {
        std::lock_guard lock(m_mutex);
        auto next = m_pending.end();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
          if (it->due > end) continue;
          if (next == m_pending.end() || it->due < next->due ||
              (it->due == next->due && it->sequence < next->sequence))
            next = it;
        }
        if (next == m_pending.end()) {
          m_now = end;
          wakeSleepers();
          break;
        }
        item = std::move(*next);
        m_pending.erase(next);
        m_now = std::max(m_now, item.due);
        wakeSleepers();
      }
      if (item.context) item.fn();
      QCoreApplication::sendPostedEvents();
    }
  }

  // Items still waiting for their time (dropped contexts included until their time comes).
  int pendingCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_pending.size());
  }

  // Threads in blockingSleep() whose time has not come. A woken thread no longer counts, even
  // before it runs again.
  int sleepingCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_sleepers.size());
  }

 private:
  struct Sleeper {
    TimePoint due;
    bool woken = false;
  };

  // With the mutex held.
  void wakeSleepers() {
    bool any = false;
    for (auto it = m_sleepers.begin(); it != m_sleepers.end();) {
      if ((*it)->due > m_now) {
        ++it;
        continue;
      }
      (*it)->woken = true;
      it = m_sleepers.erase(it);
      any = true;
    }
    if (any) m_woken.notify_all();
  }

  struct Item {
    TimePoint due;
    quint64 sequence = 0;
    QPointer<QObject> context;
    std::function<void()> fn;
  };
  mutable std::mutex m_mutex;
  std::condition_variable m_woken;
  std::list<Sleeper*> m_sleepers;
  TimePoint m_now{};
  quint64 m_nextSequence = 0;
  std::vector<Item> m_pending;
};
