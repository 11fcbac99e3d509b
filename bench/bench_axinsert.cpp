// Accessibility insertion into a real Qt line edit: the synchronous call the insertion
// policy makes, and the time until the target window holds the text. Run inside
// scripts/headless-session (make bench).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QThread>

#include "../tests/integration/AtspiQtTarget.h"
#include "insertion/AXInsertService.h"
#include "platform/Platform.h"
#include "platform/linux/AtspiAccessibility.h"

namespace {

class QtTarget {
 public:
  QtTarget() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--qt-target")});
    ready_ = process_.waitForStarted(10000) && readLine() == "ready";
  }
  ~QtTarget() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(3000);
  }
  bool ready() const { return ready_; }
  qint64 pid() const { return process_.processId(); }
  QByteArray command(const QByteArray& line) {
    process_.write(line + '\n');
    process_.waitForBytesWritten(5000);
    return readLine();
  }
  QString text() { return QString::fromUtf8(QByteArray::fromHex(command("get line"))); }
  void clear() { command("set line "); }

 private:
  QByteArray readLine() {
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(10000)) return {};
    return process_.readLine().trimmed();
  }
  QProcess process_;
  bool ready_ = false;
};

struct Fixture {
  Platform platform;
  std::unique_ptr<QtTarget> target;
  bool ok = false;

  Fixture() {
    auto accessibility = std::make_shared<AtspiAccessibility>();
    platform.accessibility = accessibility;
    target = std::make_unique<QtTarget>();
    if (!target->ready() || target->command("focus line") != "ok") return;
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
      f.target->clear();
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
    f.target->clear();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    if (!AXInsertService::insert(f.platform, text)) {
      state.SkipWithError("insertion failed");
      break;
    }
    int polls = 0;
    while (f.target->text() != text) {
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
