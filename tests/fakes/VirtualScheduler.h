#pragma once
// A scheduler whose clock moves only when the test says so. Work posted for now goes through
// the real event loop (no time is involved); delayed work waits for advance().
#include <QCoreApplication>
#include <QPointer>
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

  // Moves the clock forward by delay, running on this (the main) thread every item that
  // falls due, in time order, at its own time; work those items schedule runs too when it
  // falls due inside the span. Posted events are delivered before and after each item.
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
          break;
        }
        item = std::move(*next);
        m_pending.erase(next);
        m_now = std::max(m_now, item.due);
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

 private:
  struct Item {
    TimePoint due;
    quint64 sequence = 0;
    QPointer<QObject> context;
    std::function<void()> fn;
  };
  mutable std::mutex m_mutex;
  TimePoint m_now{};
  quint64 m_nextSequence = 0;
  std::vector<Item> m_pending;
};
