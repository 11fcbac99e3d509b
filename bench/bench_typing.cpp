// Typing and paste into a real GTK 3 text view (the integration tests' target window),
// inside scripts/headless-session: characters per second with the exact text checked, for
// characters on the layout and for characters that need a borrowed key, against
// `xdotool type` at its default delay on the same text into the same window; and the paste
// round trip until the window shows the text.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>

#include "core/insertion/PasteService.h"
#include "core/insertion/TypingService.h"
#include "core/platform/Accessibility.h"
#include "core/platform/Platform.h"
#include "core/platform/Scheduler.h"
#include "core/platform/Text.h"
#include "linux/X11Pasteboard.h"
#include "linux/XTestKeyEventPoster.h"

namespace {
class TrustedAccessibility : public Accessibility {
 public:
  bool isTrusted() override { return true; }
  void promptForTrust() override {}
  AccessibleElementPtr focusedElement() override { return nullptr; }
  AccessibleElementPtr applicationElement(qint64) override { return nullptr; }
  AccessibleElementPtr focusedElementOfApplication(qint64) override { return nullptr; }
  QString focusedWindowTitle(qint64) override { return {}; }
};

void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); }

class GtkTarget {
 public:
  bool start() {
    process_.setProgram("/usr/bin/python3");
    process_.setArguments({LORVANE_SOURCE_DIR "/tests/integration/paste_typing_gtk_target.py", "lorvane-bench-target"});
    process_.start();
    if (!process_.waitForStarted(10000) || nextLine() != "ready") return false;
    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^lorvane-bench-target$"});
    search.waitForFinished(15000);
    window_ = QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
    return !window_.isEmpty();
  }
  ~GtkTarget() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(2000)) process_.kill();
  }
  QString nextLine() {
    QElapsedTimer t;
    t.start();
    while (!process_.canReadLine() && t.elapsed() < 10000) {
      pump();
      process_.waitForReadyRead(1);
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
  }
  QString request(const QString& command) {
    process_.write(command.toUtf8() + '\n');
    return nextLine();
  }
  QString text() {
    const QString answer = request("get view");
    return answer == "-" ? QString() : QString::fromUtf8(QByteArray::fromBase64(answer.toLatin1()));
  }
  void prepare() {
    QProcess::execute("xdotool", {"windowactivate", "--sync", window_});
    request("clear");
    request("focus view");
    QThread::msleep(50);
  }
  // Waits until the view holds the text, or until it has stopped changing for a while;
  // *doneNs is the clock's reading when the view last changed.
  bool waitFor(const QString& expected, QString* got, const QElapsedTimer& clock, qint64* doneNs) {
    QElapsedTimer sinceChange;
    sinceChange.start();
    QString last;
    *doneNs = clock.nsecsElapsed();
    for (;;) {
      *got = text();
      if (*got == expected) {
        *doneNs = clock.nsecsElapsed();
        return true;
      }
      if (*got != last) {
        last = *got;
        *doneNs = clock.nsecsElapsed();
        sinceChange.restart();
      }
      if (sinceChange.elapsed() > 1500) return false;
    }
  }

 private:
  QProcess process_;
  QString window_;
};

// The desktop side, built on first use: the application object, the platform backings and
// the target window live for the whole run.
struct Desktop {
  int argc = 1;
  char name[16] = "bench_typing";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  Platform platform;
  GtkTarget target;
  bool ready = false;

  Desktop() {
    if (!qEnvironmentVariableIsSet("DISPLAY")) return;  // not inside scripts/headless-session
    app = std::make_unique<QApplication>(argc, argv);
    platform.pasteboard = std::make_shared<X11Pasteboard>();
    platform.keyEventPoster = std::make_shared<XTestKeyEventPoster>();
    platform.accessibility = std::make_shared<TrustedAccessibility>();
    platform.scheduler = std::make_shared<QtScheduler>();
    ready = target.start();
  }
};

Desktop& desktop() {
  static Desktop instance;
  return instance;
}

QString asciiText() {
  return QStringLiteral("The quick brown fox jumps over the lazy dog; 0123456789 (ok) [yes] {no} <tag> ~!@#$%^&*_+=|\\/?.,:'\"`-")
      .repeated(2);
}
// More distinct characters than there are free keys, so the borrowed keys are refilled.
QString offLayoutText() {
  return QString::fromUtf8("Déjà vu ÆØÅ æøå ŒŸ œÿ ß — “quotes” ‘single’ … € £ ¥ © ® ™ ° ± × ÷ µ ¶ § "
                           "中文输入法测试 日本語のテキスト 한국어 텍스트 αβγδε ΩΣΦΨ ЖЩЮЯ 👋😀🎉 ✓✗→←");
}

bool ready(benchmark::State& state) {
  if (desktop().ready) return true;
  state.SkipWithError("needs the headless desktop session (scripts/headless-session) and its target window");
  return false;
}

void typeWith(benchmark::State& state, const QString& text, bool useXdotool) {
  if (!ready(state)) return;
  GtkTarget* target = &desktop().target;
  const Platform& platform = desktop().platform;
  const qsizetype characters = Text::graphemeCount(text);
  qint64 totalNs = 0;
  int exactRuns = 0, runs = 0;
  qsizetype wrong = 0;
  for (auto _ : state) {
    target->prepare();
    QElapsedTimer timer;
    timer.start();
    if (useXdotool) {
      QProcess::execute("xdotool", {"type", "--", text});
    } else if (!TypingService::type(platform, text)) {
      state.SkipWithError("typing failed");
      return;
    }
    QString got;
    qint64 ns = 0;
    // Until the text was complete; a run that lost characters is timed to its last change.
    const bool exact = target->waitFor(text, &got, timer, &ns);
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    totalNs += ns;
    ++runs;
    if (exact) ++exactRuns;
    // Characters missing or wrong, position by position.
    const QStringList want = Text::graphemes(text), have = Text::graphemes(got);
    qsizetype bad = std::max(want.size(), have.size()) - std::min(want.size(), have.size());
    for (qsizetype i = 0; i < std::min(want.size(), have.size()); ++i)
      if (want[i] != have[i]) ++bad;
    wrong += bad;
  }
  state.counters["chars"] = static_cast<double>(characters);
  state.counters["chars_per_s"] = static_cast<double>(characters) * runs / (static_cast<double>(totalNs) / 1e9);
  state.counters["exact_runs"] = exactRuns;
  state.counters["runs"] = runs;
  state.counters["bad_chars"] = static_cast<double>(wrong);
}

void BM_Typing_Ascii(benchmark::State& state) { typeWith(state, asciiText(), false); }
void BM_Xdotool_Ascii(benchmark::State& state) { typeWith(state, asciiText(), true); }
void BM_Typing_OffLayout(benchmark::State& state) { typeWith(state, offLayoutText(), false); }
void BM_Xdotool_OffLayout(benchmark::State& state) { typeWith(state, offLayoutText(), true); }

void BM_PasteRoundTrip(benchmark::State& state) {
  if (!ready(state)) return;
  GtkTarget* target = &desktop().target;
  PasteService paste(desktop().platform);
  const QString text = QString::fromUtf8("A dictated sentence with ümlauts, 中文 and 👋.");
  int exactRuns = 0;
  for (auto _ : state) {
    target->prepare();
    QElapsedTimer timer;
    timer.start();
    if (!paste.insert(text)) {
      state.SkipWithError("paste failed");
      return;
    }
    QString got;
    qint64 ns = 0;
    const bool exact = target->waitFor(text, &got, timer, &ns);
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    if (exact) ++exactRuns;
    // Let the restore run before the next paste.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 700) pump();
  }
  state.counters["exact_runs"] = exactRuns;
}

BENCHMARK(BM_Typing_Ascii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xdotool_Ascii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Typing_OffLayout)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xdotool_OffLayout)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteRoundTrip)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
