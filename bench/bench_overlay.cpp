// One frame of each overlay style, drawn offscreen as the panel draws it while listening: a
// full 72-level history, the sample sentence, the timer and the pulsing dot. The meter redraws
// with every audio buffer (about every 21 ms), so this is the cost the main thread pays per
// level. Targets: capsule at most 1 ms, card at most 1.5 ms (median, scale 1).
// Then the panel itself on the event loop: listening with a new level every 21 ms and the dot
// pulsing, the main thread's share of a core (target at most 5 %); and hidden, the number of
// wake-ups the overlay asks for in 10 s (target none).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <ctime>
#include <QImage>
#include <QRandomGenerator>
#include <memory>

#include "core/platform/Scheduler.h"
#include "linux/X11Compositor.h"
#include "support/ModelFixture.h"
#include "ui/kit/OverlayMetrics.h"
#include "ui/overlay/CapsuleOverlay.h"
#include "ui/overlay/CardOverlay.h"
#include "ui/overlay/HUDController.h"
#include "ui/overlay/HUDView.h"

namespace {

OverlayState listeningState(OverlayStyle style, Scheduler& scheduler) {
  OverlayState s;
  s.style = style;
  s.phase = OverlayPhase::listening;
  s.activeProfile = ContextProfile::terminal;
  s.isGenerateSession = style == OverlayStyle::card;
  s.finalizedText = QStringLiteral("This is how the overlay looks while you dictate, ");
  s.volatileText = QStringLiteral("and a little more that runs past the end of the line");
  s.recordingStartedAt = scheduler.now() - std::chrono::seconds(75);
  RunningApplication app;
  app.pid = 1;
  app.localizedName = QStringLiteral("Terminal");
  s.targetApp = app;
  QRandomGenerator random(7);
  for (int i = 0; i < 72; ++i) s.levels << float(0.06 + 0.86 * random.generateDouble());
  s.level = s.levels.last();
  return s;
}

void frame(benchmark::State& state, OverlayStyle style, qreal scale) {
  QtScheduler scheduler;
  std::unique_ptr<OverlayView> view;
  if (style == OverlayStyle::card)
    view = std::make_unique<CardOverlay>(scheduler);
  else
    view = std::make_unique<CapsuleOverlay>(scheduler);
  const QSize size = OverlayMetrics::panelSize(style);
  view->resize(size);
  view->setState(listeningState(style, scheduler));
  QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  view->render(&image);  // the shadow is built once per size and scale, before the timing
  for (auto _ : state) {
    image.fill(Qt::transparent);
    view->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// The event loop's scheduler, counting the wake-ups asked of it.
class CountingScheduler final : public Scheduler {
 public:
  std::atomic<int> wakeUps{0};
  void post(const QObject* context, std::function<void()> fn) override {
    ++wakeUps;
    real_.post(context, std::move(fn));
  }
  void after(Duration delay, const QObject* context, std::function<void()> fn) override {
    ++wakeUps;
    real_.after(delay, context, std::move(fn));
  }
  TimePoint now() const override { return real_.now(); }
  void blockingSleep(Duration delay) override { real_.blockingSleep(delay); }

 private:
  QtScheduler real_;
};

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void runLoop(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

void panel(benchmark::State& state, OverlayStyle style) {
  ModelFixture models;
  AppModel& model = models.build();
  model.setOverlayStyle(style);
  CountingScheduler scheduler;
  HUDController controller(scheduler, x11CompositorActive);
  model.setIsRecording(true);
  model.setRecordingStartedAt(models.scheduler->now());
  model.setOverlayPhase(OverlayPhase::listening);
  model.setVolatileText(QStringLiteral("This is how the overlay looks while you dictate."));
  controller.show(model);
  QRandomGenerator random(3);
  QTimer levels;
  QObject::connect(&levels, &QTimer::timeout, [&] {
    model.appendLevel(float(0.06 + 0.86 * random.generateDouble()));
    if (model.levels().size() > 72) model.removeLevels(0, model.levels().size() - 72);
    model.setLevel(model.levels().last());
  });
  levels.start(21);
  runLoop(500);  // past the fade-in and the entrance

  constexpr int listeningMs = 3000;
  for (auto _ : state) {
    const double cpu = threadSeconds();
    const auto wall = std::chrono::steady_clock::now();
    runLoop(listeningMs);
    const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    state.SetIterationTime(wallSeconds);
    state.counters["main_thread_cpu_percent"] = (threadSeconds() - cpu) / wallSeconds * 100;
  }

  levels.stop();
  model.setIsRecording(false);
  model.setOverlayPhase(OverlayPhase::done);
  controller.hide();
  runLoop(500);  // the fade-out ends
  scheduler.wakeUps = 0;
  runLoop(10000);
  state.counters["hidden_wakeups_in_10s"] = scheduler.wakeUps.load();
  state.counters["compositor"] = controller.compositing() ? 1 : 0;
}

void BM_CapsulePanelListening(benchmark::State& state) { panel(state, OverlayStyle::capsule); }
void BM_CardPanelListening(benchmark::State& state) { panel(state, OverlayStyle::card); }

void BM_CapsuleFrame(benchmark::State& state) { frame(state, OverlayStyle::capsule, qreal(state.range(0))); }
void BM_CardFrame(benchmark::State& state) { frame(state, OverlayStyle::card, qreal(state.range(0))); }

}  // namespace

BENCHMARK(BM_CapsuleFrame)->Arg(1)->Arg(2)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardFrame)->Arg(1)->Arg(2)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_CapsulePanelListening)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardPanelListening)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
