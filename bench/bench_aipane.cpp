// The AI pane's connection test against a server that answers after 2 s from a thread of its
// own: the window must stay live meanwhile. Reported: the longest gap between two ticks of a
// 1 ms main-loop timer while the test runs (target at most 10 ms), and the whole test's time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <future>
#include <memory>

#include "support/ModelFixture.h"
#include "support/RecordingHttpServer.h"
#include "ui/settings/AIPane.h"

namespace {

constexpr int answerDelayMs = 2000;

// The loopback server lives and answers on its own thread, as a remote host would.
class ServerThread final : public QThread {
 public:
  ServerThread() {
    start();
    base_ = ready_.get_future().get();
  }
  ~ServerThread() override {
    quit();
    wait();
  }
  QString base() const { return base_; }

 protected:
  void run() override {
    RecordingServer server;
    server.listen();
    for (int i = 0; i < 1000; ++i) {
      Answer answer;
      answer.body = R"({"choices":[{"index":0,"message":{"role":"assistant","content":"OK"}}]})";
      answer.delayMs = answerDelayMs;
      server.script.append(answer);
    }
    ready_.set_value(server.base());
    exec();
  }

 private:
  std::promise<QString> ready_;
  QString base_;
};

void BM_TestConnectionKeepsTheLoopLive(benchmark::State& state) {
  ServerThread server;
  ModelFixture fixture;
  fixture.defaults->setString("aiProvider", "custom");
  AppModel& model = fixture.build();
  model.setAIEndpoint(server.base() + "/v1");
  model.setAIModel("test-model");
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* pane = new AIPane(model, &window);
  layout->addWidget(pane);
  window.setFixedWidth(669);
  window.show();
  QCoreApplication::processEvents();

  qint64 longestStallNs = 0;
  for (auto _ : state) {
    QElapsedTimer sinceTick;
    qint64 stall = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      stall = std::max(stall, sinceTick.nsecsElapsed());
      sinceTick.restart();
    });
    tick.start();
    sinceTick.start();
    pane->testConnection();
    while (pane->isTesting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    longestStallNs = std::max(longestStallNs, stall);
    state.counters["stall_ms"] = double(stall) / 1e6;
  }
  state.counters["longest_stall_ms"] = double(longestStallNs) / 1e6;
}
BENCHMARK(BM_TestConnectionKeepsTheLoopLive)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
