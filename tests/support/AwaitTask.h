#pragma once
// Runs a QCoro task to its end from a test, passing on what it throws. (QCoro's own
// waitFor() never returns when the task throws.)
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <chrono>
#include <memory>
#include <exception>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "fakes/VirtualScheduler.h"

namespace TestSupport {
namespace detail {
template <typename T>
QCoro::Task<> captureTask(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, bool* done) {
  try {
    *result = co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}
}  // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T>&& task, int timeoutMs = 30000) {
  // Heap-held so that a task still running after a time-out never writes to a dead frame.
  auto* result = new std::optional<T>();
  auto* error = new std::exception_ptr();
  auto* done = new bool(false);
  detail::captureTask(std::move(task), result, error, done);
  QDeadlineTimer deadline(timeoutMs);
  while (!*done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (!*done) throw std::runtime_error("task did not finish in time");
  std::optional<T> value = std::move(*result);
  std::exception_ptr failure = *error;
  delete result;
  delete error;
  delete done;
  if (failure) std::rethrow_exception(failure);
  return std::move(*value);
}

// Runs a task to its end within a bounded wall-clock time. The virtual clock keeps pace with
// the wall clock meanwhile, never ahead of it: what waits on it (an insertion, the AI
// requests' time-outs) sees no more time pass than the real work around it took.
inline bool finish(QCoro::Task<> task, VirtualScheduler& scheduler, int timeoutMs = 20000) {
  auto done = std::make_shared<bool>(false);
  [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
    co_await t;
    *d = true;
  }(std::move(task), done);
  QElapsedTimer wall;
  wall.start();
  qint64 advanced = 0;
  while (!*done && wall.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 now = wall.elapsed();
    if (now > advanced) {
      scheduler.advance(std::chrono::milliseconds(now - advanced));
      advanced = now;
    }
  }
  return *done;
}
}  // namespace TestSupport
