// The settings window's costs the user feels, offscreen at scale 1 over the tests' in-memory
// model. Opening: the view built, shown and first painted (target at most 150 ms median; the
// process's first, cold open is reported on its own). A search keystroke until the sidebar is
// filtered and laid out (at most 1 ms). A pane switch until the new pane is laid out and
// painted and the old one gone (at most 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <memory>

#include "support/ModelFixture.h"
#include "ui/settings/SettingsView.h"

namespace {

void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

void open(AppModel& model, QImage& image, std::unique_ptr<SettingsView>& view) {
  view = std::make_unique<SettingsView>(model);
  view->show();
  settle();
  view->render(&image);
}

QImage frame() {
  QImage image(SettingsView::fixedSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void BM_ColdOpen(benchmark::State& state) {
  ModelFixture fixture;
  AppModel& model = fixture.build();
  QImage image = frame();
  for (auto _ : state) {
    std::unique_ptr<SettingsView> view;
    QElapsedTimer timer;
    timer.start();
    open(model, image, view);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
}

void BM_Open(benchmark::State& state) {
  ModelFixture fixture;
  AppModel& model = fixture.build();
  QImage image = frame();
  for (auto _ : state) {
    std::unique_ptr<SettingsView> view;
    open(model, image, view);
    state.PauseTiming();
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

void BM_SearchKeystroke(benchmark::State& state) {
  ModelFixture fixture;
  AppModel& model = fixture.build();
  QImage image = frame();
  std::unique_ptr<SettingsView> view;
  open(model, image, view);
  QLineEdit* field = view->searchField();
  const QString word = QStringLiteral("privacy");
  qsizetype typed = 0;
  bool erasing = false;
  for (auto _ : state) {
    // Types the word, erases it, and again: every step filters the list anew.
    if (erasing) {
      field->backspace();
      erasing = --typed > 0;
    } else {
      field->insert(word.mid(typed, 1));
      erasing = ++typed == word.size();
    }
    settle();
  }
}

void BM_PaneSwitch(benchmark::State& state) {
  ModelFixture fixture;
  AppModel& model = fixture.build();
  QImage image = frame();
  std::unique_ptr<SettingsView> view;
  open(model, image, view);
  QImage detail(view->detailArea()->size(), QImage::Format_ARGB32_Premultiplied);
  std::size_t next = 1;
  for (auto _ : state) {
    view->setSelectedPane(SettingsPanes::allCases[next]);
    next = (next + 1) % SettingsPanes::allCases.size();
    settle();
    view->detailArea()->render(&detail);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace

// First: nothing of the view has been built or painted in this process before.
BENCHMARK(BM_ColdOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaneSwitch)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
