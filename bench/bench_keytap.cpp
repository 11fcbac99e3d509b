// The X11 key tap under the shortcut backend, on a real X server (run inside
// scripts/headless-session):
//   KeyToEdgeLatency  from an XTest key event to the edge's callback on the main thread
//                     (goal: median under 2 ms); counters median_ms, p95_ms, max_ms.
//   IdleTapThread     the tap thread left alone for two seconds: its wake-ups and the
//                     process's CPU time meanwhile (goal: no wake-ups).
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <time.h>

#include "core/shortcuts/ShortcutBackend.h"
#include "linux/X11KeyEventTap.h"
#include "../tests/support/XTestInjector.h"

namespace {
using Clock = std::chrono::steady_clock;

ShortcutConfiguration rightOptionHold() {
  ShortcutConfiguration configuration = ShortcutConfiguration::disabled();
  configuration.hold = {61, QStringLiteral("Right Option ⌥"), {}, ShortcutBindingKind::modifierKey,
                        ShortcutPreset::rightOption, std::nullopt};
  return configuration;
}

struct Rig {
  std::shared_ptr<X11KeyEventTap> tap = std::make_shared<X11KeyEventTap>();
  ShortcutBackend backend{tap};
  XTestInjector injector;
  bool ready = false;

  Rig() {
    backend.update(rightOptionHold());
    if (!injector.isOpen() || !backend.ensureTap()) return;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (tap->grabSetsApplied() == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ready = tap->grabSetsApplied() > 0;
  }

  // Sends one key event and returns the seconds until its edge reached onEvent, or a
  // negative value when no edge came within a second.
  double timeOneEdge(bool down) {
    QEventLoop loop;
    Clock::time_point reached{};
    backend.onEvent = [&](ShortcutEvent) {
      reached = Clock::now();
      loop.quit();
    };
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    const Clock::time_point sent = Clock::now();
    injector.send(QStringLiteral("Alt_R"), down);
    loop.exec();
    backend.onEvent = nullptr;
    if (reached == Clock::time_point{}) return -1;
    return std::chrono::duration<double>(reached - sent).count();
  }
};

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void KeyToEdgeLatency(benchmark::State& state) {
  Rig rig;
  if (!rig.ready) {
    state.SkipWithError("no X display with XInput2 and XTest (run inside scripts/headless-session)");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    for (bool down : {true, false}) {
      const double seconds = rig.timeOneEdge(down);
      if (seconds < 0) {
        state.SkipWithError("an edge did not arrive");
        return;
      }
      samples.push_back(seconds);
    }
    state.SetIterationTime(samples[samples.size() - 1] + samples[samples.size() - 2]);
  }
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))] * 1e3; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = samples.back() * 1e3;
  state.counters["edges"] = double(samples.size());
}
BENCHMARK(KeyToEdgeLatency)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

void IdleTapThread(benchmark::State& state) {
  Rig rig;
  if (!rig.ready) {
    state.SkipWithError("no X display with XInput2 and XTest (run inside scripts/headless-session)");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let start-up settle
  double wakeUps = 0, cpu = 0;
  for (auto _ : state) {
    const quint64 wakeUpsBefore = rig.tap->wakeUps();
    const double cpuBefore = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu = cpuSeconds() - cpuBefore;
    wakeUps = double(rig.tap->wakeUps() - wakeUpsBefore);
  }
  state.counters["wakeups_per_2s"] = wakeUps;
  state.counters["process_cpu_us_per_2s"] = cpu * 1e6;
}
BENCHMARK(IdleTapThread)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
