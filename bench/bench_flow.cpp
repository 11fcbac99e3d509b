// The dictation flow on the Linux desktop, run inside scripts/headless-session: the model on
// the real platform, the right Control key held through XTest, a real Qt window as target.
//   BM_ReleaseToText      key release -> the text in the target, after a 5-second utterance
//                         played into the virtual microphone, no AI. Counters: median, p95,
//                         and where the time goes (release -> the stop begins -> engine
//                         stopped -> finished -> the text read back from the window)
//   BM_PressToListening   key press -> the engine listens, edit and generate off (after one
//                         dictation that loads the recogniser's model)
//   BM_Idle               10 s with the model built and the key tap running: timer events of
//                         the main thread and the process CPU time
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>

#include "../tests/fakes/FakeHUDPresenter.h"
#include "../tests/integration/AtspiQtTarget.h"
#include "../tests/support/SpeechSupport.h"
#include "../tests/support/XTestInjector.h"
#include "core/model/AppModel.h"
#include "core/platform/JsonUserDefaults.h"
#include "core/platform/Workspace.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "linux/LinuxPlatform.h"

namespace {

struct Desktop {
  QTemporaryDir dir;
  QString fiveSeconds;
  std::unique_ptr<AtspiQtTarget::TargetProcess> target;
  std::unique_ptr<AppModel> model;
  XTestInjector injector;
};
Desktop* desktop = nullptr;

QString sink() {
  const QByteArray s = qgetenv("LORVANE_TEST_SINK");
  return s.isEmpty() ? QStringLiteral("vspk") : QString::fromUtf8(s);
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

bool setUp(benchmark::State& state) {
  if (desktop) return true;
  desktop = new Desktop;
  desktop->fiveSeconds = SpeechSupport::speak(
      QStringLiteral("Please send me the report by Friday afternoon, and remind me to water the plants tomorrow."),
      desktop->dir.path(), QStringLiteral("five"));
  if (desktop->fiveSeconds.isEmpty()) {
    state.SkipWithError("flite and sox make the fixture");
    return false;
  }
  desktop->target = std::make_unique<AtspiQtTarget::TargetProcess>(QStringLiteral("qt"));
  Platform platform = makeLinuxPlatform();
  platform.paths = Paths::under(desktop->dir.path());
  platform.defaults = std::make_shared<JsonUserDefaults>(platform.paths.preferencesFile);
  desktop->model = std::make_unique<AppModel>(platform, std::make_unique<FakeHUDPresenter>());
  AppModel& model = *desktop->model;
  model.setHistoryEnabled(false);
  ShortcutConfiguration configuration = ShortcutConfiguration::disabled();
  configuration.hold = {KeyCodes::rightControl, QStringLiteral("Right Ctrl ⌃"), {}, ShortcutBindingKind::modifierKey,
                        std::nullopt, KeyCodeSet{KeyCodes::rightControl}};
  model.setShortcutConfiguration(configuration);
  model.shortcuts().update(configuration);
  model.shortcuts().ensureTap();
  if (!desktop->target->started() || !waitFor([&] { return model.shortcuts().isTapActive(); }, 10000)) {
    state.SkipWithError("no target window or no key tap");
    return false;
  }
  return true;
}

bool focusTarget() {
  AtspiQtTarget::TargetProcess& target = *desktop->target;
  if (!target.set(QStringLiteral("edit"), QString()) || !target.focus(QStringLiteral("edit"))) return false;
  Workspace& workspace = *desktop->model->platform().workspace;
  return waitFor(
      [&] {
        const auto front = workspace.frontmostApplication();
        return front && front->pid == target.pid();
      },
      10000);
}

// One whole dictation with nothing spoken: loads the recogniser's model the first time.
bool emptyDictation() {
  AppModel& model = *desktop->model;
  if (!desktop->injector.press(QStringLiteral("Control_R"))) return false;
  const bool listening = waitFor([&] { return model.isRecording(); }, 30000);
  desktop->injector.release(QStringLiteral("Control_R"));
  return listening && waitFor([&] { return !model.isRecording() && model.status() == QStringLiteral("Idle"); }, 30000);
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[at];
}

void BM_ReleaseToText(benchmark::State& state) {
  if (!setUp(state) || !focusTarget() || !emptyDictation()) return;
  AppModel& model = *desktop->model;
  std::vector<double> total, release, engine, finish, landing;
  for (auto _ : state) {
    if (!focusTarget()) {
      state.SkipWithError("the target did not come to the front");
      return;
    }
    desktop->injector.press(QStringLiteral("Control_R"));
    if (!waitFor([&] { return model.isRecording(); }, 30000)) {
      state.SkipWithError("the engine did not listen");
      return;
    }
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink(), desktop->fiveSeconds});
    waitFor([&] { return player.state() == QProcess::NotRunning; }, 60000);

    QElapsedTimer clock;
    double stopping = -1, stopped = -1, finished = -1;
    QMetaObject::Connection a = QObject::connect(&model, &AppModel::isRecordingChanged, [&] {
      if (!model.isRecording() && stopped < 0) stopped = double(clock.nsecsElapsed()) / 1e6;
    });
    QMetaObject::Connection c = QObject::connect(&model, &AppModel::statusChanged, [&] {
      if (model.status() == QStringLiteral("Finishing…") && stopping < 0) stopping = double(clock.nsecsElapsed()) / 1e6;
    });
    QMetaObject::Connection b = QObject::connect(&model, &AppModel::statusChanged, [&] {
      if (model.status() == QStringLiteral("Idle") && finished < 0) finished = double(clock.nsecsElapsed()) / 1e6;
    });
    clock.start();
    desktop->injector.release(QStringLiteral("Control_R"));
    // The window is asked for its text only once the model is done: each question blocks
    // this thread until the window answers, which would hold the engine's results back.
    const bool landed =
        waitFor([&] { return finished >= 0; }, 30000) &&
        waitFor([&] { return !desktop->target->text(QStringLiteral("edit")).isEmpty(); }, 30000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(a);
    QObject::disconnect(b);
    QObject::disconnect(c);
    if (!landed) {
      state.SkipWithError("no text reached the target");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    total.push_back(ms);
    release.push_back(stopping);
    engine.push_back(stopped - stopping);
    finish.push_back(finished - stopped);
    landing.push_back(ms - finished);
    waitFor([&] { return model.status() == QStringLiteral("Idle") && !model.isRecording(); }, 10000);
  }
  state.counters["median_ms"] = percentile(total, 0.5);
  state.counters["p95_ms"] = percentile(total, 0.95);
  state.counters["release_to_stop_ms"] = percentile(release, 0.5);
  state.counters["engine_stop_ms"] = percentile(engine, 0.5);
  state.counters["route_finish_ms"] = percentile(finish, 0.5);
  state.counters["insert_readback_ms"] = percentile(landing, 0.5);
}
BENCHMARK(BM_ReleaseToText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_PressToListening(benchmark::State& state) {
  if (!setUp(state) || !focusTarget() || !emptyDictation()) return;
  AppModel& model = *desktop->model;
  std::vector<double> samples;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    desktop->injector.press(QStringLiteral("Control_R"));
    if (!waitFor([&] { return model.isRecording(); }, 30000)) {
      state.SkipWithError("the engine did not listen");
      return;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000.0);
    samples.push_back(ms);
    desktop->injector.release(QStringLiteral("Control_R"));
    waitFor([&] { return !model.isRecording() && model.status() == QStringLiteral("Idle"); }, 30000);
  }
  state.counters["median_ms"] = percentile(samples, 0.5);
  state.counters["p95_ms"] = percentile(samples, 0.95);
}
BENCHMARK(BM_PressToListening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Counts the timer events the main thread delivers.
class TimerCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer) ++count;
    return QObject::eventFilter(watched, event);
  }
};

double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

void BM_Idle(benchmark::State& state) {
  if (!setUp(state)) return;
  for (auto _ : state) {
    TimerCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    const double before = cpuMs();
    // One timer of ours ends the wait; every other timer event is the app's.
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = cpuMs() - before;
    QCoreApplication::instance()->removeEventFilter(&counter);
    state.SetIterationTime(10.0);
    state.counters["timer_events"] = counter.count - 1;
    state.counters["cpu_ms"] = cpu;
  }
}
BENCHMARK(BM_Idle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return AtspiQtTarget::run(argc, argv);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  delete desktop;
  return 0;
}
