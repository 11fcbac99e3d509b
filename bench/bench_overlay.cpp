// One frame of each overlay style, drawn offscreen as the panel draws it while listening: a
// full 72-level history, the sample sentence, the timer and the pulsing dot. The meter redraws
// with every audio buffer (about every 21 ms), so this is the cost the main thread pays per
// level. Targets: capsule at most 1 ms, card at most 1.5 ms (median, scale 1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QRandomGenerator>
#include <memory>

#include "overlay/CapsuleOverlay.h"
#include "overlay/CardOverlay.h"
#include "overlay/OverlayMetrics.h"
#include "platform/Scheduler.h"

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

void BM_CapsuleFrame(benchmark::State& state) { frame(state, OverlayStyle::capsule, qreal(state.range(0))); }
void BM_CardFrame(benchmark::State& state) { frame(state, OverlayStyle::card, qreal(state.range(0))); }

}  // namespace

BENCHMARK(BM_CapsuleFrame)->Arg(1)->Arg(2)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardFrame)->Arg(1)->Arg(2)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
