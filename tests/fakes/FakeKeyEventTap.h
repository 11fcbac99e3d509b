#pragma once
// A key tap for tests: it delivers the events a test hands it on a thread of its own, as the
// real tap does, and records what the backend asks of it.
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/KeyEvents.h"

class FakeKeyEventTap final : public KeyEventTap {
 public:
  ~FakeKeyEventTap() override { stop(); }

  // Configuration, set before start().
  bool available = true;
  QString reason = QStringLiteral("no keyboard");

  // Records, read on the main thread.
  int startCalls = 0;
  int stopCalls = 0;
  std::atomic<int> reenableCalls{0};
  QList<GrabbedKey> grabbed;

  bool start(Handler handler, QString* whyNot) override {
    ++startCalls;
    if (!available) {
      if (whyNot) *whyNot = reason;
      return false;
    }
    {
      std::lock_guard guard(m_mutex);
      m_handler = std::move(handler);
      m_quit = false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
  }

  void stop() override {
    if (!m_thread.joinable()) return;
    ++stopCalls;
    {
      std::lock_guard guard(m_mutex);
      m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_handler = nullptr;
  }

  void reenable() override { reenableCalls.fetch_add(1); }
  void setGrabbedKeys(const QList<GrabbedKey>& keys) override { grabbed = keys; }

  bool isRunning() const { return m_thread.joinable(); }

  // Delivers one event on the tap thread and waits for the handler's answer: true when it
  // swallowed the event. False when the tap is not running (nothing is delivered).
  bool send(const KeyEvent& event) {
    if (!isRunning()) return false;
    std::packaged_task<bool()> task([this, event] { return m_handler ? m_handler(event) : false; });
    std::future<bool> answer = task.get_future();
    {
      std::lock_guard guard(m_mutex);
      m_jobs.push_back(std::move(task));
    }
    m_wake.notify_all();
    return answer.get();
  }

 private:
  void run() {
    std::unique_lock guard(m_mutex);
    for (;;) {
      m_wake.wait(guard, [this] { return m_quit || !m_jobs.empty(); });
      if (m_jobs.empty()) return;
      std::packaged_task<bool()> job = std::move(m_jobs.front());
      m_jobs.pop_front();
      guard.unlock();
      job();
      guard.lock();
    }
  }

  Handler m_handler;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::packaged_task<bool()>> m_jobs;
  bool m_quit = false;
};
