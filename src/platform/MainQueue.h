#pragma once
// Work handed to the main thread, from any thread. The context object ends the work's
// life: when it is destroyed before the work runs, the work is dropped.
#include <QObject>
#include <functional>

namespace MainQueue {
// Runs fn on the main thread's event loop, after the current event.
void post(std::function<void()> fn);
void post(const QObject* context, std::function<void()> fn);
// Runs fn on the main thread after the delay.
void after(int milliseconds, const QObject* context, std::function<void()> fn);
bool isMainThread();
}  // namespace MainQueue
