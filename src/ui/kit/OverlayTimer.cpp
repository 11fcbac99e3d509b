#include "ui/kit/OverlayTimer.h"

OverlayTimer::OverlayTimer(Scheduler* scheduler, std::function<void()> fire)
    : scheduler_(scheduler), fire_(std::move(fire)) {}

void OverlayTimer::schedule(Scheduler::Duration delay) {
  if (!scheduler_) return;
  due_ = scheduler_->now() + delay;
  token_ = std::make_unique<QObject>();
  QObject* token = token_.get();
  scheduler_->after(delay, token, [this, token] {
    if (token_.get() != token) return;
    // The token is the context of the call being made: let the event loop end it.
    token_.release()->deleteLater();
    fire_();
  });
}

void OverlayTimer::cancel() { token_.reset(); }

void OverlayTimer::scheduleWithin(Scheduler::Duration delay) {
  if (!scheduler_) return;
  if (token_ && due_ <= scheduler_->now() + delay) return;
  schedule(delay);
}
