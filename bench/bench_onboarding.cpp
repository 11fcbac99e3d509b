// The first-run flow on the desktop's own services (run inside scripts/headless-session):
// one step change, which builds the new step, lays it out, paints the window and refreshes the
// permissions on the sound server and the accessibility bus; and one new microphone level
// until the key step's try-it meter has repainted. The figures to read are the medians.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>

#include "core/model/AppModel.h"
#include "core/platform/JsonUserDefaults.h"
#include "linux/LinuxPlatform.h"
#include "shell/LorvaneApp.h"
#include "ui/kit/WaveformView.h"
#include "ui/onboarding/OnboardingShortcutStep.h"
#include "ui/onboarding/OnboardingView.h"

namespace {

QAbstractButton* button(QWidget* root, const QString& text) {
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisibleTo(root)) return b;
  return nullptr;
}

// A model on the desktop's services with a profile of its own, and the flow in a window.
struct Desktop {
  QTemporaryDir profile;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<OnboardingView> view;

  Desktop() {
    Platform platform = makeLinuxPlatform();
    platform.paths = Paths::under(profile.path());
    platform.defaults = std::make_shared<JsonUserDefaults>(platform.paths.preferencesFile);
    model = std::make_unique<AppModel>(platform, std::make_unique<NullHUDPresenter>());
    view = std::make_unique<OnboardingView>(*model);
    view->show();
    settle();
  }
  ~Desktop() {
    view.reset();
    model.reset();
  }
  bool granted() const { return model->microphoneGranted() && model->accessibilityGranted(); }
  static void settle(int ms = 0) {
    QElapsedTimer clock;
    clock.start();
    do QCoreApplication::processEvents(); while (clock.elapsed() < ms);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  // Moves to `step` by the footer, the way a user does.
  bool go(int step) {
    const QString text = step < view->step()   ? QStringLiteral("Back")
                         : view->step() == 0 ? QStringLiteral("Get started")
                                             : QStringLiteral("Continue");
    QAbstractButton* b = button(view.get(), text);
    if (!b || !b->isEnabled()) return false;
    b->click();
    return view->step() == step;
  }
};

// One step change forward to the argument's step: the click builds the step and refreshes the
// permissions; then the new step is laid out and the window painted. The way back is not timed.
void BM_StepChange(benchmark::State& state) {
  Desktop desktop;
  if (!desktop.granted()) {
    state.SkipWithError("a permission was missing: run inside scripts/headless-session");
    return;
  }
  const int to = int(state.range(0));
  while (desktop.view->step() < to - 1)
    if (!desktop.go(desktop.view->step() + 1)) break;
  Desktop::settle();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool moved = desktop.go(to);
    for (int i = 0; i < 10; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    desktop.view->repaint();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (!moved) {
      state.SkipWithError("the step did not change");
      break;
    }
    desktop.go(to - 1);
    Desktop::settle();
  }
}
BENCHMARK(BM_StepChange)
    ->DenseRange(1, 4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Counts the meter's paints and every layout request of the window.
struct Watch : QObject {
  QObject* meter = nullptr;
  int paints = 0;
  int layouts = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == meter) ++paints;
    if (event->type() == QEvent::LayoutRequest) ++layouts;
    return false;
  }
};

// A dictation listening on the key step: each new level is appended to the history and set as
// the current one, as the engine's levels arrive; timed until the meter has painted it.
void BM_LevelUntilMeterRepainted(benchmark::State& state) {
  Desktop desktop;
  for (int step = 1; step <= 3; ++step)
    if (!desktop.go(step)) {
      state.SkipWithError("cannot reach the key step: run inside scripts/headless-session");
      return;
    }
  OnboardingShortcutStep* step = desktop.view->shortcutStep();
  desktop.model->setIsRecording(true);
  QList<float> levels;
  for (int i = 0; i < 36; ++i) levels << 0.5f;
  desktop.model->setLevels(levels);
  // The transition and the status line's new text settle before the first level.
  Desktop::settle(400);
  Watch watch;
  watch.meter = step->meter();
  qApp->installEventFilter(&watch);
  int n = 0;
  bool painted = true;
  for (auto _ : state) {
    const int before = watch.paints;
    const float level = float(0.5 + 0.45 * std::sin(++n * 0.3));
    const auto start = std::chrono::steady_clock::now();
    desktop.model->appendLevel(level);
    desktop.model->setLevel(level);
    QElapsedTimer guard;
    guard.start();
    while (watch.paints == before && guard.elapsed() < 1000) QCoreApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    painted = painted && watch.paints > before;
  }
  qApp->removeEventFilter(&watch);
  state.counters["relayouts"] = watch.layouts;
  if (!painted) state.SkipWithError("a level did not repaint the meter");
  if (watch.layouts > 0) state.SkipWithError("a level laid the step out again");
}
BENCHMARK(BM_LevelUntilMeterRepainted)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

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
