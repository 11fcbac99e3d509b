// The speech engine's costs, run inside scripts/headless-session:
//   BM_ResidentMemory       resident memory before and after the model is loaded
//   BM_RealTimeFactor       our engine against pocketsphinx_continuous -infile on the same
//                           WAV (ten flite sentences in one file), both with the app's decoder
//                           options: real-time factors, their ratio, and whether both heard
//                           the same words
//   BM_StartToFirstBuffer   start() to the first audio buffer through the sound server
//   BM_StopToFinal          stop() to its return (every final delivered) after a 5-second
//                           utterance played into the virtual microphone
//   BM_EndOfUtterance/<configuration>  the recogniser's end-of-utterance time (from the release's
//                           last sample to the final hypothesis) on a 5 s and a 17 s dictation
//                           without pauses, beside pocketsphinx_continuous -infile's own (its
//                           logged second pass and best path) with the same options on the same
//                           files; and the word error rate over twenty sentences in two voices
//                           (forty utterances) fed from the files
//   BM_MicrophoneAccuracy/<configuration>  the same forty utterances played into the virtual
//                           microphone, as the app hears them: word error rate
//   BM_FirstAfterStart      word error rate of the first dictation after a start (a new
//                           recogniser) beside its repeat, over twenty sentences in two flite
//                           voices: starting from the kept normalisation state, and from the
//                           model's defaults
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <mutex>
#include <thread>

#include "../tests/fakes/FakeAudioInput.h"
#include "../tests/support/SpeechSupport.h"
#include "core/pipeline/SpeechEngine.h"
#include "linux/PocketSphinxRecognizer.h"
#include "linux/PulseAudioInput.h"
#include "linux/SoxrConverter.h"

using namespace SpeechSupport;

namespace {
const QString kModel = PocketSphinxRecognizer::defaultModelDirectory();

struct Fixtures {
  QTemporaryDir dir;
  QString allSentences;  // the ten sentences in one file
  QString fiveSeconds;   // one utterance of five seconds
  QString silence;       // 50 ms, to time the command's start-up
  QString reference;     // the words of the ten sentences
};
Fixtures* fixtures = nullptr;
std::shared_ptr<PocketSphinxRecognizer> recognizer;

// The one recogniser, its model loaded, for whichever benchmark runs first.
void ensureRecognizer(benchmark::State& state) {
  if (recognizer) return;
  recognizer = std::make_shared<PocketSphinxRecognizer>();
  if (!recognizer->loadModel()) state.SkipWithError("the model does not load");
}

// A microphone that hands a WAV file's frames to the tap as fast as it can.
class FileAudioInput final : public AudioInput {
 public:
  explicit FileAudioInput(const QString& path) { frames_ = FakeAudioInput::readWav(path, &format_); }
  AudioFormat inputFormat() override { return format_; }
  std::unique_ptr<AudioConverter> makeConverter(const AudioFormat& from, const AudioFormat& to) override {
    return SoxrConverter::make(from, to);
  }
  bool start(const AudioFormat& format, int framesPerBuffer, BufferHandler handler, QString*) override {
    thread_ = std::thread([this, format, framesPerBuffer, handler] {
      std::vector<qint16> ints(static_cast<size_t>(framesPerBuffer));
      for (size_t at = 0; at < frames_.size(); at += size_t(framesPerBuffer)) {
        const int n = int(std::min(frames_.size() - at, size_t(framesPerBuffer)));
        for (int i = 0; i < n; ++i) ints[size_t(i)] = qint16(std::lround(frames_[at + size_t(i)] * 32768.0f));
        handler(AudioBuffer{format, ints.data(), n});
      }
    });
    return true;
  }
  void stop() override {
    if (thread_.joinable()) thread_.join();
  }
  double seconds() const { return double(frames_.size()) / format_.sampleRate; }

 private:
  AudioFormat format_;
  std::vector<float> frames_;
  std::thread thread_;
};

long residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

QStringList continuousArguments(const QString& wav) {
  return {QStringLiteral("-infile"), wav, QStringLiteral("-hmm"), kModel + QStringLiteral("/en-us"),
          QStringLiteral("-lm"), kModel + QStringLiteral("/en-us.lm.bin"), QStringLiteral("-dict"),
          kModel + QStringLiteral("/cmudict-en-us.dict"), QStringLiteral("-logfn"), QStringLiteral("/dev/null")};
}

double secondsOf(const QString& wav) {
  AudioFormat f;
  const auto frames = FakeAudioInput::readWav(wav, &f);
  return f.sampleRate > 0 ? double(frames.size()) / f.sampleRate / f.channels : 0;
}

QString sink() {
  const QByteArray s = qgetenv("LORVANE_TEST_SINK");
  return s.isEmpty() ? QStringLiteral("vspk") : QString::fromUtf8(s);
}
}  // namespace

static void BM_ResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    const long before = residentKiB();
    ensureRecognizer(state);
    const long after = residentKiB();
    state.counters["rss_MiB"] = double(after) / 1024;
    state.counters["model_MiB"] = double(after - before) / 1024;
  }
}
BENCHMARK(BM_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_RealTimeFactor(benchmark::State& state) {
  ensureRecognizer(state);
  double engineSeconds = 0, continuousSeconds = 0, audioSeconds = 0;
  bool sameWords = true;
  int engineErrors = 0, referenceWords = 0;
  QString lastEngine, lastContinuous;
  for (auto _ : state) {
    // Ours: start, every buffer of the file, stop (which returns after the last final).
    // A decoder of its own, loaded before the clock starts: it begins from the same state as
    // the command's (the live cepstral mean of an earlier run would change a few words).
    auto fresh = std::make_shared<PocketSphinxRecognizer>();
    fresh->loadModel();
    auto input = std::make_shared<FileAudioInput>(fixtures->allSentences);
    SpeechEngine engine(input, fresh, fixtures->dir.path());
    QString transcript;
    engine.onResult = [&](const QString& text, bool isFinal) {
      if (isFinal) transcript += text;
    };
    QElapsedTimer timer;
    timer.start();
    if (!startEngine(engine)->error.isEmpty()) state.SkipWithError("the engine does not start");
    stopEngine(engine, 120000);
    engineSeconds += timer.nsecsElapsed() / 1e9;
    audioSeconds += input->seconds();

    // The distribution's command on the same file, less its own start-up.
    QString output;
    timer.restart();
    run(QStringLiteral("pocketsphinx_continuous"),
        continuousArguments(fixtures->allSentences) + PocketSphinxRecognizer::appDecoderArguments(), &output);
    const double whole = timer.nsecsElapsed() / 1e9;
    timer.restart();
    run(QStringLiteral("pocketsphinx_continuous"), continuousArguments(fixtures->silence));
    const double startUp = timer.nsecsElapsed() / 1e9;  // model loading and 50 ms of silence
    continuousSeconds += std::max(0.0, whole - startUp);

    sameWords = sameWords && words(transcript) == words(output);
    engineErrors = wordErrors(words(fixtures->reference), words(transcript));
    referenceWords = int(words(fixtures->reference).size());
    lastEngine = transcript;
    lastContinuous = output;
    state.SetIterationTime(engineSeconds / double(state.iterations() + 1));
  }
  const double ours = engineSeconds / audioSeconds, theirs = continuousSeconds / audioSeconds;
  state.counters["engine_rtf"] = ours;
  state.counters["continuous_rtf"] = theirs;
  state.counters["ratio"] = ours / theirs;
  state.counters["same_words"] = sameWords ? 1 : 0;
  state.counters["wer_pct"] = 100.0 * engineErrors / std::max(1, referenceWords);
  if (!sameWords) {
    fprintf(stderr, "engine:     %s\ncontinuous: %s\n", qPrintable(words(lastEngine).join(' ')),
            qPrintable(words(lastContinuous).join(' ')));
  }
}
BENCHMARK(BM_RealTimeFactor)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_StartToFirstBuffer(benchmark::State& state) {
  ensureRecognizer(state);
  auto audio = std::make_shared<PulseAudioInput>();
  SpeechEngine engine(audio, recognizer, fixtures->dir.path());
  std::vector<double> times;
  std::atomic<qint64> firstAt{0};
  QElapsedTimer clock;
  clock.start();
  engine.onAudioLevel = [&](float) {
    qint64 expected = 0;
    firstAt.compare_exchange_strong(expected, clock.nsecsElapsed());
  };
  bool cold = true;
  for (auto _ : state) {
    firstAt = 0;
    const qint64 began = clock.nsecsElapsed();
    if (!startEngine(engine)->error.isEmpty()) state.SkipWithError("the engine does not start");
    while (firstAt.load() == 0 && clock.nsecsElapsed() - began < 3'000'000'000) std::this_thread::yield();
    const double ms = (firstAt.load() - began) / 1e6;
    if (cold) state.counters["first_start_ms"] = ms;  // includes connecting to the sound server
    cold = false;
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
    stopEngine(engine);
  }
  std::sort(times.begin() + 1, times.end());
  state.counters["median_ms"] = times[1 + (times.size() - 1) / 2];
  state.counters["max_ms"] = times.back();
}
BENCHMARK(BM_StartToFirstBuffer)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_StopToFinal(benchmark::State& state) {
  ensureRecognizer(state);
  auto audio = std::make_shared<PulseAudioInput>();
  SpeechEngine engine(audio, recognizer, fixtures->dir.path());
  std::vector<double> times;
  int finals = 0;
  engine.onResult = [&](const QString&, bool isFinal) { finals += isFinal ? 1 : 0; };
  for (auto _ : state) {
    if (!startEngine(engine)->error.isEmpty()) state.SkipWithError("the engine does not start");
    run(QStringLiteral("paplay"), {QStringLiteral("-d"), sink(), fixtures->fiveSeconds});
    QElapsedTimer timer;
    timer.start();
    stopEngine(engine);
    const double ms = timer.nsecsElapsed() / 1e6;
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["max_ms"] = times.back();
  state.counters["finals"] = finals;
  state.counters["utterance_s"] = secondsOf(fixtures->fiveSeconds);
}
BENCHMARK(BM_StopToFinal)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// One dictation of the file through the engine, fed as fast as it goes; the finals joined.
static QString dictateFile(const std::shared_ptr<PocketSphinxRecognizer>& recognizer, const QString& wav) {
  auto input = std::make_shared<FileAudioInput>(wav);
  SpeechEngine engine(input, recognizer, fixtures->dir.path());
  QString transcript;
  engine.onResult = [&](const QString& text, bool isFinal) {
    if (isFinal) transcript += text;
  };
  if (!startEngine(engine)->error.isEmpty()) return {};
  stopEngine(engine, 120000);
  return transcript;
}

static void BM_FirstAfterStart(benchmark::State& state) {
  const QStringList sentences = twentySentences();
  int words_ = 0, kept = 0, defaults = 0, later = 0;
  for (auto _ : state) {
    for (const QString& voice : {QStringLiteral("awb"), QStringLiteral("rms")}) {
      QStringList wavs;
      for (int i = 0; i < sentences.size(); ++i)
        wavs << speak(sentences[i], fixtures->dir.path(), voice + QString::number(i), voice);
      if (wavs.contains(QString())) state.SkipWithError("flite and sox make the fixtures");
      const QString stateFile = fixtures->dir.filePath(voice + QStringLiteral("-state/speech-state"));
      {
        // The user's first run: one dictation, then the app quits.
        auto first = std::make_shared<PocketSphinxRecognizer>(QString(), stateFile);
        dictateFile(first, wavs.last());
      }
      for (int i = 0; i < sentences.size(); ++i) {
        const QStringList reference = words(sentences[i]);
        words_ += int(reference.size());
        // A start of the app: the first dictation, then the same recording once more.
        auto started = std::make_shared<PocketSphinxRecognizer>(QString(), stateFile);
        kept += wordErrors(reference, words(dictateFile(started, wavs[i])));
        later += wordErrors(reference, words(dictateFile(started, wavs[i])));
        auto cold = std::make_shared<PocketSphinxRecognizer>();
        defaults += wordErrors(reference, words(dictateFile(cold, wavs[i])));
      }
    }
  }
  state.counters["words"] = words_;
  state.counters["first_kept_wer_pct"] = 100.0 * kept / std::max(1, words_);
  state.counters["first_defaults_wer_pct"] = 100.0 * defaults / std::max(1, words_);
  state.counters["later_wer_pct"] = 100.0 * later / std::max(1, words_);
}
BENCHMARK(BM_FirstAfterStart)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {
// The recogniser's last "end of utterance" figure, from its debug timing line.
std::mutex timingLock;
double lastEndOfUtterance = -1;
void captureTiming(QtMsgType type, const QMessageLogContext&, const QString& message) {
  static const QRegularExpression end(QStringLiteral("^recognizer finish: .*end of utterance ([\\d.]+) ms"));
  const QRegularExpressionMatch m = end.match(message);
  if (m.hasMatch()) {
    std::lock_guard guard(timingLock);
    lastEndOfUtterance = m.captured(1).toDouble();
    return;
  }
  if (type != QtDebugMsg && type != QtInfoMsg) fprintf(stderr, "%s\n", qPrintable(message));
}

struct Configuration {
  const char* name;
  QStringList arguments;
};
const Configuration kConfigurations[] = {
    {"pocketsphinx_defaults", {}},
    {"app", PocketSphinxRecognizer::appDecoderArguments()},
};

// The command's own end of the last utterance: its logged second pass and best path, in ms.
double continuousEndOfUtterance(const QString& wav, const QStringList& arguments) {
  const QString log = fixtures->dir.filePath(QStringLiteral("continuous.log"));
  QStringList args = continuousArguments(wav);
  args.removeLast();
  args << log << arguments;
  QFile::remove(log);  // the command appends to its log
  run(QStringLiteral("pocketsphinx_continuous"), args);
  QFile file(log);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  double fwdflat = 0, bestpath = 0;
  static const QRegularExpression pass(QStringLiteral("\\): (fwdflat|bestpath) ([\\d.]+) wall"));
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QRegularExpressionMatch m = pass.match(QString::fromUtf8(line));
    if (!m.hasMatch() || line.contains("TOTAL")) continue;
    (m.captured(1) == QLatin1String("fwdflat") ? fwdflat : bestpath) = m.captured(2).toDouble() * 1000;
  }
  return fwdflat + bestpath;
}

QStringList fortyUtterances(QStringList* references) {
  QStringList wavs;
  const QStringList sentences = twentySentences();
  for (const QString& voice : {QStringLiteral("slt"), QStringLiteral("awb")})
    for (int i = 0; i < sentences.size(); ++i) {
      const QString name = QStringLiteral("forty-") + voice + QString::number(i);
      const QString existing = fixtures->dir.filePath(name + QStringLiteral(".wav"));
      wavs << (QFile::exists(existing) ? existing : speak(sentences[i], fixtures->dir.path(), name, voice));
      *references << sentences[i];
    }
  return wavs;
}
}  // namespace

static void BM_EndOfUtterance(benchmark::State& state, int which) {
  const Configuration& configuration = kConfigurations[which];
  const QString seventeen = fixtures->dir.filePath(QStringLiteral("seventeen.wav"));
  if (!QFile::exists(seventeen) &&
      speak(QStringLiteral("The weather is nice today so I will walk to work and call you back in ten minutes and "
                           "then we can talk about the report that you sent me on Friday afternoon because I think "
                           "the numbers in the second chapter need another look before we send the letter to the "
                           "office in the morning and book a table for four people near the station"),
            fixtures->dir.path(), QStringLiteral("seventeen"))
          .isEmpty())
    state.SkipWithError("flite and sox make the fixtures");
  const QString five = fixtures->dir.filePath(QStringLiteral("five-continuous.wav"));
  if (!QFile::exists(five))
    speak(QStringLiteral("The weather is nice today so I will walk to work and call you back in ten minutes."),
          fixtures->dir.path(), QStringLiteral("five-continuous"));
  // The release comes as the speech ends: no silence after it for the detector to end the
  // utterance in.
  auto released = [&](const QString& wav) {
    const QString cut = QString(wav).replace(QStringLiteral(".wav"), QStringLiteral("-released.wav"));
    if (!QFile::exists(cut))
      run(QStringLiteral("sox"), {wav, cut, QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("-0.3")});
    return cut;
  };
  const QString fiveReleased = released(five), seventeenReleased = released(seventeen);
  auto recognizer = std::make_shared<PocketSphinxRecognizer>(QString(), QString(), configuration.arguments);
  recognizer->loadModel();
  auto endOf = [&](const QString& wav) {
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
      dictateFile(recognizer, wav);
      std::lock_guard guard(timingLock);
      times.push_back(lastEndOfUtterance);
    }
    std::sort(times.begin(), times.end());
    return times[1];
  };
  QStringList references;
  const QStringList wavs = fortyUtterances(&references);
  for (auto _ : state) {
    state.counters["five_s_ms"] = endOf(fiveReleased);
    state.counters["seventeen_s_ms"] = endOf(seventeenReleased);
    state.counters["continuous_five_s_ms"] = continuousEndOfUtterance(fiveReleased, configuration.arguments);
    state.counters["continuous_seventeen_s_ms"] = continuousEndOfUtterance(seventeenReleased, configuration.arguments);
    int errors = 0, count = 0;
    for (int i = 0; i < wavs.size(); ++i) {
      errors += wordErrors(words(references[i]), words(dictateFile(recognizer, wavs[i])));
      count += int(words(references[i]).size());
    }
    state.counters["wer_pct"] = 100.0 * errors / std::max(1, count);
    state.counters["words"] = count;
  }
}
BENCHMARK_CAPTURE(BM_EndOfUtterance, pocketsphinx_defaults, 0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EndOfUtterance, app, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_MicrophoneAccuracy(benchmark::State& state, int which) {
  auto recognizer = std::make_shared<PocketSphinxRecognizer>(QString(), QString(), kConfigurations[which].arguments);
  recognizer->loadModel();
  auto audio = std::make_shared<PulseAudioInput>();
  SpeechEngine engine(audio, recognizer, fixtures->dir.path());
  QString transcript;
  engine.onResult = [&](const QString& text, bool isFinal) {
    if (isFinal) transcript += text;
  };
  QStringList references;
  const QStringList wavs = fortyUtterances(&references);
  for (auto _ : state) {
    int errors = 0, count = 0;
    for (int i = 0; i < wavs.size(); ++i) {
      transcript.clear();
      if (!startEngine(engine)->error.isEmpty()) state.SkipWithError("the engine does not start");
      run(QStringLiteral("paplay"), {QStringLiteral("-d"), sink(), wavs[i]});
      stopEngine(engine);
      errors += wordErrors(words(references[i]), words(transcript));
      count += int(words(references[i]).size());
    }
    state.counters["wer_pct"] = 100.0 * errors / std::max(1, count);
    state.counters["words"] = count;
  }
}
BENCHMARK_CAPTURE(BM_MicrophoneAccuracy, pocketsphinx_defaults, 0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MicrophoneAccuracy, app, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("dev.tembric.lorvane.timing.debug=true"));
  qInstallMessageHandler(captureTiming);
  Fixtures f;
  fixtures = &f;
  QStringList wavs;
  const QStringList sentences = everydaySentences();
  for (int i = 0; i < sentences.size(); ++i) wavs << speak(sentences[i], f.dir.path(), QStringLiteral("s%1").arg(i));
  f.reference = sentences.join(QLatin1Char(' '));
  f.allSentences = f.dir.filePath(QStringLiteral("all.wav"));
  f.fiveSeconds = f.dir.filePath(QStringLiteral("five.wav"));
  f.silence = f.dir.filePath(QStringLiteral("silence.wav"));
  // Two sentences, then trimmed or padded to exactly five seconds.
  const bool made = !wavs.contains(QString()) && run(QStringLiteral("sox"), QStringList(wavs) << f.allSentences) &&
                    run(QStringLiteral("sox"), {wavs[0], wavs[7], f.fiveSeconds, QStringLiteral("pad"),
                                                QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("trim"),
                                                QStringLiteral("0"), QStringLiteral("5")}) &&
                    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                                QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                                QStringLiteral("16"), f.silence, QStringLiteral("trim"),
                                                QStringLiteral("0"), QStringLiteral("0.05")});
  if (!made) {
    fprintf(stderr, "bench_speech: flite and sox are needed to make the fixtures\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  recognizer.reset();
  return 0;
}
