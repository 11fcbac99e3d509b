// Rule cleanup on dictation-sized texts. The model runs it on the whole live transcript after
// every recognition result, so its cost per call is what the user feels while speaking.
#include <benchmark/benchmark.h>

#include <QStringList>

#include "core/pipeline/Cleanup.h"

namespace {

// 60 words with hesitations, a hedge in commas and one self-correction.
const QString kGeneric = QStringLiteral(
    "um so I was thinking that we should, uh, move the weekly planning meeting to Thursday, no, Friday "
    "afternoon because most of the team is travelling on Thursday and, like, nobody really wants to dial "
    "in from an airport lounge, so could you please send the updated invite to everyone on the list and "
    "let me know by tonight if that works for you.");

// 60 words for an editor: a command name, flags, spoken symbols, joiners and a correction.
const QString kCode = QStringLiteral(
    "Git commit dash dash amend then um if count triple equals zero open paren print open paren x close "
    "paren close paren semicolon else return value not equals null double ampersand ready new line "
    "const path equals src slash app slash main dot ts semicolon open curly brace name colon double quote "
    "test double quote comma, no, close curly brace.");

QString repeated(const QString& text, int times) {
  QStringList parts;
  for (int i = 0; i < times; ++i) parts.append(text);
  return parts.join(QLatin1Char(' '));
}

void BM_CleanGeneric60(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RuleCleaner::clean(kGeneric, {}, ContextProfile::generic));
}
BENCHMARK(BM_CleanGeneric60)->Unit(benchmark::kMicrosecond);

void BM_CleanCode60(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RuleCleaner::clean(kCode, {}, ContextProfile::code));
}
BENCHMARK(BM_CleanCode60)->Unit(benchmark::kMicrosecond);

void BM_CleanGeneric600(benchmark::State& state) {
  const QString text = repeated(kGeneric, 10);
  for (auto _ : state) benchmark::DoNotOptimize(RuleCleaner::clean(text, {}, ContextProfile::generic));
}
BENCHMARK(BM_CleanGeneric600)->Unit(benchmark::kMicrosecond);

void BM_CleanGeneric60WithReplacements(benchmark::State& state) {
  const QList<WordReplacement> replacements{WordReplacement::make(QStringLiteral("thursday"), QStringLiteral("Thursday")),
                                            WordReplacement::make(QStringLiteral("invite"), QStringLiteral("invitation")),
                                            WordReplacement::make(QStringLiteral("dial in"), QStringLiteral("dial-in"))};
  for (auto _ : state) benchmark::DoNotOptimize(RuleCleaner::clean(kGeneric, replacements, ContextProfile::generic));
}
BENCHMARK(BM_CleanGeneric60WithReplacements)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
