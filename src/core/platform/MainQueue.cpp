#include "core/platform/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace MainQueue {

namespace {
thread_local Hold* currentHold = nullptr;
}  // namespace

Hold::Hold() {
  Q_ASSERT(!currentHold);
  currentHold = this;
}

Hold::~Hold() { release(); }

void Hold::release() {
  if (!active_) return;
  active_ = false;
  if (currentHold == this) currentHold = nullptr;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> held;
  held.swap(held_);
  for (auto& [context, fn] : held) post(context.data(), std::move(fn));
}

void post(std::function<void()> fn) { post(QCoreApplication::instance(), std::move(fn)); }

void post(const QObject* context, std::function<void()> fn) {
  if (!context) return;
  if (currentHold) {
    currentHold->held_.emplace_back(const_cast<QObject*>(context), std::move(fn));
    return;
  }
  // invokeMethod with a functor queues on the context's thread; the context must live there.
  QMetaObject::invokeMethod(const_cast<QObject*>(context), std::move(fn), Qt::QueuedConnection);
}

void after(int milliseconds, const QObject* context, std::function<void()> fn) {
  if (!context) return;
  if (isMainThread()) {
    QTimer::singleShot(milliseconds, context, std::move(fn));
    return;
  }
  // A timer must be started on the thread that owns it: hop to the main thread first.
  QPointer<const QObject> guard(context);
  post(context, [guard, milliseconds, fn = std::move(fn)]() mutable {
    if (guard) QTimer::singleShot(milliseconds, guard.data(), std::move(fn));
  });
}

bool isMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace MainQueue
