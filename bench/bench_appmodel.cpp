// The model's file work after every dictation, its construction on the desktop's services,
// and the microphone request every dictation start awaits. Run inside
// scripts/headless-session (make bench); the figures to read are the medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <chrono>

#include "core/model/AppModel.h"
#include "core/model/Permissions.h"
#include "core/platform/JsonUserDefaults.h"
#include "linux/LinuxPlatform.h"
#include "support/AwaitTask.h"
#include "support/ModelFixture.h"

namespace {

QString sentence(int n) {
  return QStringLiteral("Dictation number %1: let's meet on Thursday at ten to go over the quarterly numbers, "
                        "and bring the notes from last week.")
      .arg(n);
}

// Every dictation with the history on: one record in front, the oldest out, the whole file
// written again.
void BM_RecordHistoryAt200(benchmark::State& state) {
  ModelFixture fixture;
  AppModel& model = fixture.build();
  for (int i = 0; i < 200; ++i) model.recordHistory(sentence(i), sentence(i));
  int n = 200;
  for (auto _ : state) {
    model.recordHistory(sentence(n), sentence(n));
    ++n;
  }
  if (model.history().size() != 200) state.SkipWithError("the history does not hold 200 records");
  state.counters["file_bytes"] = double(QFile(model.historyFileURL()).size());
}
BENCHMARK(BM_RecordHistoryAt200)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Every dictation with capture on: one line appended, then the whole file read and its lines
// counted for the status. The argument is the file's size in KiB before the run.
void BM_CaptureDictationWithRecount(benchmark::State& state) {
  ModelFixture fixture;
  AppModel& model = fixture.build();
  model.setCaptureDictations(true);
  model.captureDictation(sentence(0), sentence(0), QStringLiteral("dictation"));
  {
    QFile file(model.captureFileURL());
    if (!file.open(QIODevice::Append)) {
      state.SkipWithError("cannot fill the capture file");
      return;
    }
    QFile first(model.captureFileURL());
    first.open(QIODevice::ReadOnly);
    const QByteArray line = first.readAll();
    const qint64 target = state.range(0) * 1024;
    QByteArray block;
    while (block.size() < 256 * 1024) block += line;
    while (file.size() < target) file.write(block);
  }
  int n = 1;
  for (auto _ : state) {
    model.captureDictation(sentence(n), sentence(n), QStringLiteral("dictation"));
    ++n;
  }
  state.SetComplexityN(state.range(0));
  state.counters["file_MB"] = double(QFile(model.captureFileURL()).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CaptureDictationWithRecount)
    ->Arg(1024)
    ->Arg(2560)
    ->Arg(5120)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The app's start-up model: preferences from the JSON file, the keyring, the X11 key tap,
// the accessibility bus and the sound server, in a profile of its own. Each iteration builds
// one model (timed) and destroys it (not timed), so the tap's grabs are free for the next.
void BM_ConstructionOnTheDesktop(benchmark::State& state) {
  QTemporaryDir profile;
  Platform platform = makeLinuxPlatform();
  platform.paths = Paths::under(profile.path());
  platform.defaults = std::make_shared<JsonUserDefaults>(platform.paths.preferencesFile);
  bool allGranted = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto model = std::make_unique<AppModel>(platform, std::make_unique<FakeHUDPresenter>());
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    allGranted = allGranted && model->microphoneGranted() && model->accessibilityGranted();
    model.reset();
  }
  if (!allGranted) state.SkipWithError("a permission was missing: run inside scripts/headless-session");
}
BENCHMARK(BM_ConstructionOnTheDesktop)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// What every dictation start awaits: a record stream opened and closed on the thread pool.
void BM_RequestMicrophone(benchmark::State& state) {
  Platform platform = makeLinuxPlatform();
  bool granted = true;
  for (auto _ : state) granted = TestSupport::awaitTask(Permissions::requestMicrophone(platform.audioInput)) && granted;
  if (!granted) state.SkipWithError("the microphone did not open: run inside scripts/headless-session");
}
BENCHMARK(BM_RequestMicrophone)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Lorvane"));
  QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.*.info=false"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
