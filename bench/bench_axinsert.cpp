// Accessibility insertion into a real Qt line edit: the synchronous call the insertion
// policy makes, and the time until the target window holds the text. Run inside
// scripts/headless-session (make bench).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include "../tests/integration/AtspiQtTarget.h"
#include "core/insertion/AXInsertService.h"
#include "core/platform/Platform.h"
#include "core/platform/Scheduler.h"
#include "linux/AtspiAccessibility.h"

namespace {

struct Fixture {
  Platform platform;
  std::unique_ptr<AtspiQtTarget::TargetProcess> target;
  bool ok = false;

  Fixture() {
    auto accessibility = std::make_shared<AtspiAccessibility>();
    platform.accessibility = accessibility;
    platform.scheduler = std::make_shared<QtScheduler>();
    target = std::make_unique<AtspiQtTarget::TargetProcess>(QStringLiteral("qt"));
    if (!target->started() || !target->focus(QStringLiteral("line"))) return;
    // Wait until the focus has reached the bus.
    for (int i = 0; i < 200 && !ok; ++i) {
      AccessibleElementPtr focused = accessibility->focusedElement();
      ok = focused && focused->pid() == target->pid();
      if (!ok) QThread::msleep(50);
    }
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// The synchronous insertion call: finding the focused element, reading its value, asking
// whether it is writable and writing.
void BM_AxInsertCall(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("no focused Qt line edit on the accessibility bus");
    return;
  }
  const QString text = QStringLiteral("word ");
  int inField = 0;
  for (auto _ : state) {
    if (!AXInsertService::insert(f.platform, text)) {
      state.SkipWithError("insertion failed");
      break;
    }
    if (++inField == 200) {
      state.PauseTiming();
      f.target->set(QStringLiteral("line"), QString());
      QCoreApplication::processEvents();  // the pending value checks
      inField = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_AxInsertCall)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the call until the target window holds the text (polled through the target itself).
void BM_AxInsertUntilVisible(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("no focused Qt line edit on the accessibility bus");
    return;
  }
  const QString text = QStringLiteral("Gr\u00FC\u00DFe \U0001F600 ");
  for (auto _ : state) {
    state.PauseTiming();
    f.target->set(QStringLiteral("line"), QString());
    QCoreApplication::processEvents();
    state.ResumeTiming();
    if (!AXInsertService::insert(f.platform, text)) {
      state.SkipWithError("insertion failed");
      break;
    }
    int polls = 0;
    while (f.target->text(QStringLiteral("line")) != text) {
      if (++polls > 1000) {
        state.SkipWithError("the text did not land");
        return;
      }
    }
  }
}
BENCHMARK(BM_AxInsertUntilVisible)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return AtspiQtTarget::run(argc, argv);
  QCoreApplication app(argc, argv);
  // One line per insertion would drown the figures.
  QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.insert.info=false"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  fixture().target.reset();
  benchmark::Shutdown();
  return 0;
}
