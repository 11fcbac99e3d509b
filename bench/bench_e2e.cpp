// The built app as a user feels it, run inside scripts/headless-session: the `lorvane` binary
// with a fresh profile, hold-to-talk on the right Option key (right Alt) pressed through XTest,
// a 5 s or 17 s flite dictation played into the virtual microphone, on-device recognition, no AI.
//   BM_ReleaseToText/qt|gtk|qt_17s  key release -> the text read back from a Qt text edit or a
//                            GTK 3 text view (median, p95). Beside it, from the app's debug
//                            timing lines: the engine's stop -> final transcript and its parts
//                            (the audio stop, the finish queued behind audio, the last block,
//                            the end of the utterance), the insertion, and the word error rate
//                            of the texts that landed.
//   BM_PressToFirstBuffer    key press -> the first audio buffer reaching the recogniser, once
//                            the app is warm (the log line's own stamp, same monotonic clock),
//     /idle_sink             with nothing else playing into the session's null sink,
//     /live_sink             with a silent low-latency stream keeping the sink rendering;
//                            beside it key press -> the engine listens.
//   BM_HeldAgain             the shortcut pressed again 30 ms after the release and held for
//                            half a second while the first text is ready: the slowest answer
//                            of the app's main loop to a ping (_NET_WM_PING, answered on its
//                            main thread) from the release until the text is in; target 50 ms.
//   BM_Idle                  10 s of the idle app with its model loaded: resident memory and
//                            context switches of every thread of the process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>

#include "support/AppProcess.h"
#include "support/PasteTargets.h"
#include "support/SpeechSupport.h"
#include "support/XTestInjector.h"
#include "support/Dictation.h"
#include "support/MainLoopProbe.h"

namespace {

constexpr int kTimeoutMs = Dictation::timeoutMs;
const QString kHoldKey = Dictation::holdKey;

const QString kFive = QStringLiteral("The weather is nice today so I will walk to work and call you back in ten minutes.");
// Seventeen seconds of speech without a pause for the recogniser to end an utterance at.
const QString kSeventeen = QStringLiteral(
    "The weather is nice today so I will walk to work and call you back in ten minutes and then we can talk "
    "about the report that you sent me on Friday afternoon because I think the numbers in the second chapter "
    "need another look before we send the letter to the office in the morning and book a table for four people "
    "near the station");

struct Session {
  QTemporaryDir dir;
  QString wav;
  QString longWav;
  AppProcess app;
  XTestInjector keys;
  PasteTargets::Target qt;
  PasteTargets::Target gtk;
};
Session* session = nullptr;

QString sink() {
  const QByteArray s = qgetenv("LORVANE_TEST_SINK");
  return s.isEmpty() ? QStringLiteral("vspk") : QString::fromUtf8(s);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[at];
}

// The number in the first line at or after `from` that matches; -1 when there is none.
double loggedMs(const QRegularExpression& pattern, qsizetype from) {
  const qsizetype at = session->app.find(pattern, from);
  if (at < 0) return -1;
  return pattern.match(session->app.lines().at(at).message).captured(1).toDouble();
}

bool play(const QString& wav) {
  QProcess player;
  player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink(), wav});
  if (!player.waitForStarted(10000)) return false;
  return TestSupport::waitUntil([&] { return player.state() == QProcess::NotRunning; }, 60000) &&
         player.exitCode() == 0;
}

bool setUp(benchmark::State& state) {
  if (session) return true;
  session = new Session;
  Session& s = *session;
  s.wav = SpeechSupport::speak(kFive, s.dir.path(), QStringLiteral("five"));
  s.longWav = SpeechSupport::speak(kSeventeen, s.dir.path(), QStringLiteral("seventeen"));
  if (s.wav.isEmpty() || s.longWav.isEmpty()) {
    state.SkipWithError("flite and sox make the sentence");
    return false;
  }
  s.app.setEnvironment(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("dev.tembric.lorvane.timing.debug=true"));
  s.app.writePreferences(AppProcessSupport::rightOptionHold(), [](UserDefaults& defaults) {
    // Nothing written per dictation but what a default profile writes.
    defaults.setBool(QStringLiteral("captureDictations"), false);
  });
  if (!s.app.start() || !s.qt.startQtAccessible(QStringLiteral("lorvane-bench-qt")) ||
      !s.gtk.startGtk(QStringLiteral("lorvane-bench-gtk"))) {
    state.SkipWithError("the app or a target window did not start");
    return false;
  }
  return true;
}

struct Field {
  PasteTargets::Target* target;
  QString name;
  QString text() { return PasteTargets::unb64(target->request(QStringLiteral("get ") + name)); }
  bool focus() { return Dictation::focusText(*target, name); }
};

// One dictation of the sentence into the field; the times it measured, in ms.
struct Take {
  bool ok = false;
  double releaseToText = -1;
  double stopToFinal = -1;
  double insertion = -1;
  double pressToFirstBuffer = -1;
  double pressToListening = -1;
  double audioStop = -1, queued = -1, lastBlock = -1, endOfUtterance = -1;
  QString text;
};

Take dictate(Field& field, bool speak, const QString& wav = QString()) {
  Take d;
  Session& s = *session;
  if (!field.focus()) return d;
  const qsizetype from = s.app.lineCount();
  s.keys.press(kHoldKey);
  const qint64 pressed = AppProcess::nowMs();
  if (!s.app.waitForLog(QStringLiteral("engine listening"), kTimeoutMs, from)) {
    s.keys.release(kHoldKey);
    return d;
  }
  if (speak && !play(wav.isEmpty() ? s.wav : wav)) {
    s.keys.release(kHoldKey);
    return d;
  }
  // The first buffer has reached the recogniser by now in a warm app; a last wait for its line.
  s.app.waitForLog(QStringLiteral("first audio buffer to the recognizer"), kTimeoutMs, from);
  QElapsedTimer clock;
  clock.start();
  s.keys.release(kHoldKey);
  if (speak) {
    // The window answers one question at a time; it is asked until the text is there.
    if (!TestSupport::waitUntil([&] { return !field.text().isEmpty(); }, kTimeoutMs)) return d;
    d.releaseToText = double(clock.nsecsElapsed()) / 1e6;
  }
  // Nothing said, nothing inserted: the stop's line is the last.
  if (speak && !s.app.waitForLog(QRegularExpression(QStringLiteral("^insertion: \\d+ ms")), kTimeoutMs, from))
    return d;
  s.app.waitForLog(QRegularExpression(QStringLiteral("^engine stop to final transcript")), kTimeoutMs, from);
  d.stopToFinal = loggedMs(QRegularExpression(QStringLiteral("^engine stop to final transcript: (\\d+) ms")), from);
  d.insertion = loggedMs(QRegularExpression(QStringLiteral("^insertion: (\\d+) ms")), from);
  d.audioStop = loggedMs(QRegularExpression(QStringLiteral("^audio stop: ([\\d.]+) ms")), from);
  d.queued = loggedMs(QRegularExpression(QStringLiteral("^recognizer finish: queued ([\\d.]+) ms")), from);
  d.lastBlock = loggedMs(QRegularExpression(QStringLiteral("^recognizer finish: .*last block ([\\d.]+) ms")), from);
  d.endOfUtterance =
      loggedMs(QRegularExpression(QStringLiteral("^recognizer finish: .*end of utterance ([\\d.]+) ms")), from);
  if (speak) d.text = field.text();
  const qsizetype listening = s.app.find(QStringLiteral("engine listening"), from);
  if (listening >= 0 && s.app.lines().at(listening).writtenMs)
    d.pressToListening = double(*s.app.lines().at(listening).writtenMs - pressed);
  const qsizetype first = s.app.find(QStringLiteral("first audio buffer to the recognizer"), from);
  if (first >= 0 && s.app.lines().at(first).writtenMs)
    d.pressToFirstBuffer = double(*s.app.lines().at(first).writtenMs - pressed);
  d.ok = true;
  return d;
}

Field fieldFor(const std::string& kind) {
  Session& s = *session;
  return kind == "qt" ? Field{&s.qt, QStringLiteral("text")} : Field{&s.gtk, QStringLiteral("view")};
}

// A first dictation loads the recogniser's model.
bool warm(benchmark::State& state) {
  static bool warmed = false;
  if (warmed) return true;
  Field field = fieldFor("qt");
  warmed = dictate(field, true).ok;
  if (!warmed) state.SkipWithError("the first dictation did not land");
  return warmed;
}

void BM_ReleaseToText(benchmark::State& state, const std::string& kind, bool seventeen) {
  if (!setUp(state) || !warm(state)) return;
  Field field = fieldFor(kind);
  std::vector<double> total, engine, insertion, audioStop, queued, lastBlock, endOfUtterance;
  int errors = 0, words = 0;
  const QString reference = seventeen ? kSeventeen : kFive;
  for (auto _ : state) {
    const Take d = dictate(field, true, seventeen ? session->longWav : session->wav);
    if (!d.ok) {
      state.SkipWithError("no text reached the target");
      return;
    }
    state.SetIterationTime(d.releaseToText / 1000.0);
    total.push_back(d.releaseToText);
    engine.push_back(d.stopToFinal);
    insertion.push_back(d.insertion);
    audioStop.push_back(d.audioStop);
    queued.push_back(d.queued);
    lastBlock.push_back(d.lastBlock);
    endOfUtterance.push_back(d.endOfUtterance);
    const QStringList expected = SpeechSupport::words(reference);
    errors += SpeechSupport::wordErrors(expected, SpeechSupport::words(d.text));
    words += int(expected.size());
  }
  state.counters["median_ms"] = percentile(total, 0.5);
  state.counters["p95_ms"] = percentile(total, 0.95);
  state.counters["stop_to_final_ms"] = percentile(engine, 0.5);
  state.counters["audio_stop_ms"] = percentile(audioStop, 0.5);
  state.counters["queued_ms"] = percentile(queued, 0.5);
  state.counters["last_block_ms"] = percentile(lastBlock, 0.5);
  state.counters["end_of_utt_ms"] = percentile(endOfUtterance, 0.5);
  state.counters["insertion_ms"] = percentile(insertion, 0.5);
  state.counters["wer_pct"] = 100.0 * errors / std::max(1, words);
}
BENCHMARK_CAPTURE(BM_ReleaseToText, qt, std::string("qt"), false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_ReleaseToText, gtk, std::string("gtk"), false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_ReleaseToText, qt_17s, std::string("qt"), true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

void BM_PressToFirstBuffer(benchmark::State& state, bool liveSink) {
  if (!setUp(state) || !warm(state)) return;
  // The session's null sink renders in blocks of up to 2 s while nothing plays into it, and
  // its monitor (the virtual microphone) delivers no sooner; a real capture device delivers
  // at once. A silent stream of low latency keeps the sink rendering in small blocks.
  QProcess silence;
  if (liveSink) {
    silence.setStandardInputFile(QStringLiteral("/dev/zero"));
    silence.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("-d"), sink(),
                                            QStringLiteral("--latency-msec=10")});
    if (!silence.waitForStarted(10000)) {
      state.SkipWithError("pacat did not start");
      return;
    }
    QTest::qWait(500);
  }
  Field field = fieldFor("qt");
  std::vector<double> samples, listening;
  for (auto _ : state) {
    const Take d = dictate(field, false);
    if (!d.ok || d.pressToFirstBuffer < 0) {
      state.SkipWithError("no audio buffer reached the recogniser");
      return;
    }
    state.SetIterationTime(d.pressToFirstBuffer / 1000.0);
    samples.push_back(d.pressToFirstBuffer);
    listening.push_back(d.pressToListening);
  }
  if (liveSink) {
    silence.terminate();
    silence.waitForFinished(5000);
  }
  state.counters["median_ms"] = percentile(samples, 0.5);
  state.counters["p95_ms"] = percentile(samples, 0.95);
  state.counters["press_to_listening_ms"] = percentile(listening, 0.5);
}
BENCHMARK_CAPTURE(BM_PressToFirstBuffer, idle_sink, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_PressToFirstBuffer, live_sink, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_HeldAgain(benchmark::State& state) {
  if (!setUp(state) || !warm(state)) return;
  Session& s = *session;
  const unsigned long window = MainLoopProbe::windowOf(s.app.pid());
  if (!window) {
    state.SkipWithError("the app has no window to ping");
    return;
  }
  Field field = fieldFor("qt");
  std::vector<double> slowest;
  for (auto _ : state) {
    if (!field.focus()) {
      state.SkipWithError("the target did not take the focus");
      return;
    }
    MainLoopProbe probe(window);
    probe.start();
    const qsizetype from = s.app.lineCount();
    s.keys.press(kHoldKey);
    if (!s.app.waitForLog(QStringLiteral("engine listening"), kTimeoutMs, from) || !play(s.wav)) {
      s.keys.release(kHoldKey);
      state.SkipWithError("the dictation did not run");
      return;
    }
    s.keys.release(kHoldKey);
    const qint64 released = AppProcess::nowMs();
    QTest::qWait(30);  // the user's pause before pressing again
    s.keys.press(kHoldKey);
    const bool waited =
        s.app.waitForLog(QStringLiteral("insertion waits for the modifier keys to be released"), kTimeoutMs, from);
    QTest::qWait(500);  // the user holds the key
    s.keys.release(kHoldKey);
    const bool landed = TestSupport::waitUntil([&] { return !field.text().isEmpty(); }, kTimeoutMs);
    const qint64 end = AppProcess::nowMs();
    TestSupport::waitUntil([&] { return s.app.messages(from).count(QStringLiteral("dictation stop")) >= 2; },
                           kTimeoutMs);
    probe.stop();
    const double ms = double(probe.slowestBetween(released, end).roundTripMs);
    if (!waited || !landed || ms < 0) {
      state.SkipWithError("the text did not wait for the release, or never landed");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    slowest.push_back(ms);
  }
  state.counters["median_ms"] = percentile(slowest, 0.5);
  state.counters["max_ms"] = percentile(slowest, 1.0);
}
BENCHMARK(BM_HeldAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One field of /proc/PID[/task/TID]/status, in its own unit (kB for memory).
long long statusField(const QString& path, const QString& name) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith(name.toLatin1() + ':')) return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

// Context switches of each thread, by thread name.
std::map<QString, long long> switchesByThread(qint64 pid) {
  std::map<QString, long long> switches;
  const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
  for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString status = tasks + QLatin1Char('/') + tid + QStringLiteral("/status");
    QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
    comm.open(QIODevice::ReadOnly);
    const QString name = QString::fromUtf8(comm.readAll()).trimmed() + QLatin1Char('/') + tid;
    switches[name] = statusField(status, QStringLiteral("voluntary_ctxt_switches")) +
                     statusField(status, QStringLiteral("nonvoluntary_ctxt_switches"));
  }
  return switches;
}

void BM_Idle(benchmark::State& state) {
  if (!setUp(state) || !warm(state)) return;
  const qint64 pid = session->app.pid();
  for (auto _ : state) {
    // The last dictation's work settles first.
    QTest::qWait(1000);
    const std::map<QString, long long> before = switchesByThread(pid);
    QTest::qWait(10000);
    const std::map<QString, long long> after = switchesByThread(pid);
    long long total = 0;
    for (const auto& [name, count] : after) {
      const auto it = before.find(name);
      const long long delta = count - (it == before.end() ? 0 : it->second);
      total += delta;
      if (delta > 0) std::fprintf(stderr, "idle: thread %s switched %lld times in 10 s\n", qPrintable(name), delta);
    }
    state.SetIterationTime(10.0);
    state.counters["rss_MB"] = double(statusField(QStringLiteral("/proc/%1/status").arg(pid), QStringLiteral("VmRSS"))) /
                               1024.0;
    state.counters["context_switches_10s"] = double(total);
  }
}
BENCHMARK(BM_Idle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--qt-target") == 0) return PasteTargets::runQtTarget(argc, argv);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  delete session;
  return 0;
}
