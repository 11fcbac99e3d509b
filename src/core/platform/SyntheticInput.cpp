#include "core/platform/SyntheticInput.h"

#include <atomic>
#include <chrono>

namespace SyntheticInput {
namespace {
std::atomic<int> depth{0};
std::atomic<qint64> lastEndMs{0};
constexpr qint64 graceMs = 150;

qint64 nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void beginPosting() { depth.fetch_add(1, std::memory_order_acq_rel); }

void endPosting() {
  lastEndMs.store(nowMs(), std::memory_order_release);
  depth.fetch_sub(1, std::memory_order_acq_rel);
}

bool isPostingRecently() {
  if (depth.load(std::memory_order_acquire) > 0) return true;
  const qint64 last = lastEndMs.load(std::memory_order_acquire);
  return last != 0 && nowMs() - last < graceMs;
}
}  // namespace SyntheticInput
