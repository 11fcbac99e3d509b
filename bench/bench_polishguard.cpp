// The polish guard on dictation-sized texts: the cost should grow linearly with the words.
#include <benchmark/benchmark.h>

#include <QString>

#include "core/pipeline/PolishGuard.h"

namespace {
QString dictation(int words) {
  static const char* vocabulary[] = {"please", "send", "the", "report", "to", "Maria", "before", "Friday,",
                                     "and", "copy", "me", "on", "it.", "Thanks", "again", "for", "help"};
  QString out;
  for (int i = 0; i < words; ++i) {
    if (i) out += u' ';
    out += QString::fromLatin1(vocabulary[(i * 7 + i / 17) % 17]);
  }
  return out;
}

void BM_PolishGuardRejection(benchmark::State& state) {
  const QString original = dictation(int(state.range(0)));
  const QString polished = dictation(int(state.range(0))).replace("please", "Please");
  for (auto _ : state) benchmark::DoNotOptimize(PolishGuard::rejection(polished, original));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PolishGuardRejection)->RangeMultiplier(4)->Range(16, 4096)->Complexity(benchmark::oN);
}  // namespace

BENCHMARK_MAIN();
