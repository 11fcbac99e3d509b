// The history pane with a full history of 200 dictations, offscreen, each step measured until
// the pane is laid out and drawn: the first paint of a new pane (target at most 25 ms), a
// search keystroke from the collapsed list to every entry matching or none (at most 16 ms,
// median) and expanding the collapsed list to all 200 (at most 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>

#include "support/ModelFixture.h"
#include "ui/settings/HistoryPane.h"

namespace {

constexpr int paneWidth = 669;

QList<DictationRecord> fullHistory() {
  QList<DictationRecord> records;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < 200; ++i) {
    records << DictationRecord{QUuid::createUuid(), now.addSecs(-60 * i),
                               i % 3 ? QStringLiteral("Firefox") : QStringLiteral("Slack"),
                               QStringLiteral("Dictation %1: meeting at three, then the roadmap review with the whole "
                                              "team and the numbers from last quarter.")
                                   .arg(i),
                               std::nullopt};
  }
  return records;
}

// A pane in a shown window of the pane column's width.
struct Shown {
  explicit Shown(AppModel& model) : pane(new HistoryPane(model)) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(pane);
    window.setFixedWidth(paneWidth);
    window.show();
    draw();
  }
  // Lays the window out at the height its content needs, as the settings window's scroll area
  // does, and draws what the settings window shows of it: its top, 704 high.
  void draw() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.layout()->activate();
    window.resize(paneWidth, window.layout()->totalHeightForWidth(paneWidth));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage image(paneWidth, 704, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    window.render(&painter, QPoint(), QRegion(0, 0, paneWidth, 704));
  }
  QWidget window;
  HistoryPane* pane;
};

struct Model {
  Model() {
    fixture.build();
    fixture.model->setHistory(fullHistory());
  }
  ModelFixture fixture;
};

void BM_HistoryFirstPaint(benchmark::State& state) {
  Model m;
  for (auto _ : state) {
    Shown shown(*m.fixture.model);
    benchmark::DoNotOptimize(shown.pane);
    state.PauseTiming();
    shown.window.hide();
    state.ResumeTiming();
  }
}

void BM_HistorySearchKeystroke(benchmark::State& state) {
  const bool allMatch = state.range(0) == 1;
  Model m;
  for (auto _ : state) {
    state.PauseTiming();
    auto shown = std::make_unique<Shown>(*m.fixture.model);
    state.ResumeTiming();
    shown->pane->setSearch(allMatch ? QStringLiteral("d") : QStringLiteral("z"));
    shown->draw();
    state.PauseTiming();
    shown.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.SetLabel(allMatch ? "all 200 match" : "none matches");
}

void BM_HistoryExpand(benchmark::State& state) {
  Model m;
  for (auto _ : state) {
    state.PauseTiming();
    auto shown = std::make_unique<Shown>(*m.fixture.model);
    state.ResumeTiming();
    shown->pane->setShowAll(true);
    shown->draw();
    state.PauseTiming();
    shown.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_HistoryFirstPaint)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistorySearchKeystroke)
    ->Arg(1)
    ->Arg(0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryExpand)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
