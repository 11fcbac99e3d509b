// Cost of the shortcut matcher per key event, as the event tap pays it inside its callback:
// handle() and drainEvents() for each event, with the default configuration.
#include <benchmark/benchmark.h>

#include "core/shortcuts/ShortcutMatcher.h"

namespace {

// Reports the time per key event alongside the time per iteration.
void perEvent(benchmark::State& state, int eventsPerIteration) {
  state.counters["per_event"] = benchmark::Counter(double(eventsPerIteration),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

ShortcutMatcher::ConsumeDecision feed(ShortcutMatcher& m, KeyEventType type, quint16 code, quint64 flags) {
  const ShortcutMatcher::ConsumeDecision d = m.handle(type, code, flags);
  QList<ShortcutEvent> events = m.drainEvents();
  benchmark::DoNotOptimize(events);
  return d;
}

// The dictation key: Fn pressed and released (two flags-changed events, each with an edge).
void BM_FnPressRelease(benchmark::State& state) {
  ShortcutMatcher m(ShortcutConfiguration::defaultConfiguration());
  for (auto _ : state) {
    benchmark::DoNotOptimize(feed(m, KeyEventType::flagsChanged, 63, KeyFlags::function));
    benchmark::DoNotOptimize(feed(m, KeyEventType::flagsChanged, 63, 0));
  }
  perEvent(state, 2);
}
BENCHMARK(BM_FnPressRelease);

// Ordinary typing: a letter's key down and key up, which must pass through untouched.
void BM_LetterDownUp(benchmark::State& state) {
  ShortcutMatcher m(ShortcutConfiguration::defaultConfiguration());
  for (auto _ : state) {
    benchmark::DoNotOptimize(feed(m, KeyEventType::keyDown, 0, 0));
    benchmark::DoNotOptimize(feed(m, KeyEventType::keyUp, 0, 0));
  }
  perEvent(state, 2);
}
BENCHMARK(BM_LetterDownUp);

// A capital letter: left Shift (with its side bit) around a letter.
void BM_ShiftedLetter(benchmark::State& state) {
  ShortcutMatcher m(ShortcutConfiguration::defaultConfiguration());
  const quint64 shift = KeyFlags::shift | KeyFlags::leftShift;
  for (auto _ : state) {
    benchmark::DoNotOptimize(feed(m, KeyEventType::flagsChanged, 56, shift));
    benchmark::DoNotOptimize(feed(m, KeyEventType::keyDown, 0, shift));
    benchmark::DoNotOptimize(feed(m, KeyEventType::keyUp, 0, shift));
    benchmark::DoNotOptimize(feed(m, KeyEventType::flagsChanged, 56, 0));
  }
  perEvent(state, 4);
}
BENCHMARK(BM_ShiftedLetter);

}  // namespace

BENCHMARK_MAIN();
