#pragma once
// A key tap for tests: it delivers the events a test hands it on a thread of its own, as the
// real tap does, and records what the backend asks of it.
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/platform/KeyEvents.h"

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
  // The keymap keyCodeForNativeScanCode answers from: native scan code -> key code.
  QHash<quint32, quint16> keymap;

  bool start(Handler handler, QString* whyNot) override {
    ++startCalls;
    if (!available) {
      if (whyNot) *whyNot = reason;
      return false;
    }
    {
      std::lock_guard guard(mutex_);
      handler_ = std::move(handler);
      quit_ = false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void stop() override {
    if (!thread_.joinable()) return;
    ++stopCalls;
    {
      std::lock_guard guard(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
    handler_ = nullptr;
  }

  void reenable() override { reenableCalls.fetch_add(1); }
  void setGrabbedKeys(const QList<GrabbedKey>& keys) override { grabbed = keys; }

  std::optional<quint16> keyCodeForNativeScanCode(quint32 nativeScanCode) const override {
    if (const auto it = keymap.constFind(nativeScanCode); it != keymap.constEnd()) return *it;
    return std::nullopt;
  }

  bool isRunning() const { return thread_.joinable(); }

  // Delivers one event on the tap thread and waits for the handler's answer: true when it
  // swallowed the event. False when the tap is not running (nothing is delivered).
  bool send(const KeyEvent& event) {
    if (!isRunning()) return false;
    std::packaged_task<bool()> task([this, event] { return handler_ ? handler_(event) : false; });
    std::future<bool> answer = task.get_future();
    {
      std::lock_guard guard(mutex_);
      jobs_.push_back(std::move(task));
    }
    wake_.notify_all();
    return answer.get();
  }

 private:
  void run() {
    std::unique_lock guard(mutex_);
    for (;;) {
      wake_.wait(guard, [this] { return quit_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      std::packaged_task<bool()> job = std::move(jobs_.front());
      jobs_.pop_front();
      guard.unlock();
      job();
      guard.lock();
    }
  }

  Handler handler_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<bool()>> jobs_;
  bool quit_ = false;
};
