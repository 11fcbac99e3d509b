#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <cmath>
#include <latch>
#include <thread>

#include "core/pipeline/SpeechEngine.h"
#include "core/platform/MainQueue.h"
#include "fakes/FakeAudioInput.h"
#include "fakes/FakeSpeechRecognizer.h"
#include "support/SpeechSupport.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;

using namespace SpeechSupport;

namespace {
std::vector<float> sine(double rate, int channels, double seconds, float amplitude) {
  const int frames = static_cast<int>(rate * seconds);
  std::vector<float> out(static_cast<size_t>(frames * channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) out[i * channels + c] = amplitude * std::sin(2 * M_PI * 440 * i / rate);
  return out;
}

QStringList wavFiles(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files);
}
}  // namespace

class TestSpeechEngine : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void errorMessages_data();
  void errorMessages();
  void noInputDeviceBeforeAnyPreparation_data();
  void noInputDeviceBeforeAnyPreparation();
  void unsupportedLocale();
  void localesWithoutTheirOwnModel_data();
  void localesWithoutTheirOwnModel();
  void modelStatusTexts_data();
  void modelStatusTexts();
  void noAudioFormat_data();
  void noAudioFormat();
  void stateMachine();
  void secondStartWhileStartingIsRefused();
  void startWhileRunningChangesNothing();
  void startWhileStoppingKeepsBothRuns();
  void level_data();
  void level();
  void conversionCapacity_data();
  void conversionCapacity();
  void failedConversionsFeedNothing_data();
  void failedConversionsFeedNothing();
  void callbacksThreadsAndOrder();
  void stopDrainsWhatTheConvertersHoldBack();
  void levelCallbackIsTakenAtStart();
  void contextualStrings_data();
  void contextualStrings();
  void recordingHeaderAndContent_data();
  void recordingHeaderAndContent();
  void recordingSizeRule_data();
  void recordingSizeRule();
  void recordingWithoutAudioIsDeleted();
  void slowDiskDoesNotHoldTheCaptureThread();
  void failedAudioStartLeavesNothing();
  void recognizerFailureMidRun();
  void engineGoneWhileItsLastWordsAreDue();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::shared_ptr<FakeAudioInput> audio_;
  std::shared_ptr<FakeSpeechRecognizer> recognizer_;
  std::unique_ptr<SpeechEngine> engine_;
};

void TestSpeechEngine::init() {
  engine_.reset();
  dir_ = std::make_unique<QTemporaryDir>();
  audio_ = std::make_shared<FakeAudioInput>();
  recognizer_ = std::make_shared<FakeSpeechRecognizer>();
  engine_ = std::make_unique<SpeechEngine>(audio_, recognizer_, dir_->path());
}

void TestSpeechEngine::errorMessages_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("expected");
  QTest::newRow("unsupportedLocale") << SpeechEngineError::unsupportedLocale(QStringLiteral("fr-FR")).description()
                                     << "Speech recognition is not available for locale fr-FR on this computer.";
  QTest::newRow("engineFailed") << SpeechEngineError::engineFailed(QStringLiteral("Connection refused")).description()
                                << "Audio engine failed: Connection refused";
  QTest::newRow("noInputDevice") << SpeechEngineError::noInputDevice().description()
                                 << "No audio input device is available.";
  QTest::newRow("noAudioFormat") << SpeechEngineError::noAudioFormat().description()
                                 << "Could not negotiate a compatible audio format with the speech analyzer.";
  QTest::newRow("what() carries the same text")
      << QString::fromUtf8(SpeechEngineError::unsupportedLocale(QStringLiteral("ja-JP")).what())
      << "Speech recognition is not available for locale ja-JP on this computer.";
}

void TestSpeechEngine::errorMessages() {
  QFETCH(QString, message);
  QFETCH(QString, expected);
  QCOMPARE(message, expected);
}

void TestSpeechEngine::noInputDeviceBeforeAnyPreparation_data() {
  QTest::addColumn<int>("channels");
  QTest::addColumn<double>("rate");
  QTest::newRow("no channel") << 0 << 48000.0;
  QTest::newRow("rate 0") << 2 << 0.0;
  QTest::newRow("negative rate") << 1 << -16000.0;
}

void TestSpeechEngine::noInputDeviceBeforeAnyPreparation() {
  QFETCH(int, channels);
  QFETCH(double, rate);
  audio_->format = AudioFormat{rate, channels, SampleFormat::float32};
  recognizer_->status = SpeechRecognizer::AssetStatus::supported;
  QStringList statuses;
  engine_->onStatus = [&](const QString& s) { statuses << s; };
  auto out = startEngine(*engine_);
  QCOMPARE(out->errorCase, SpeechEngineError::Case::noInputDevice);
  QCOMPARE(out->error, QStringLiteral("No audio input device is available."));
  QCOMPARE(recognizer_->localeQueries, 0);
  QVERIFY(statuses.isEmpty());
  QCOMPARE(audio_->starts.load(), 0);
  QCOMPARE(engine_->state(), SpeechEngine::State::idle);
}

void TestSpeechEngine::unsupportedLocale() {
  auto out = startEngine(*engine_, QStringLiteral("de-DE"));
  QCOMPARE(out->errorCase, SpeechEngineError::Case::unsupportedLocale);
  QCOMPARE(out->error, QStringLiteral("Speech recognition is not available for locale de-DE on this computer."));
  QCOMPARE(audio_->starts.load(), 0);
  QCOMPARE(engine_->state(), SpeechEngine::State::idle);
}

// A locale another locale's model serves runs on that model; one no model serves records
// when recording is asked for (meter and file, no words), and is refused otherwise.
void TestSpeechEngine::localesWithoutTheirOwnModel_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<bool>("records");
  QTest::addColumn<bool>("folderExists");
  QTest::addColumn<QString>("error");  // empty: the engine listens
  QTest::addColumn<int>("sessions");
  QTest::addColumn<QString>("words");
  const QString unsupported = QStringLiteral("Speech recognition is not available for locale es-ES on this computer.");
  QTest::newRow("served by the US model") << "en-GB" << false << true << "" << 1 << "Hello world";
  QTest::newRow("served, and recorded") << "en-IN" << true << true << "" << 1 << "Hello world";
  QTest::newRow("no model, no recording") << "es-ES" << false << true << unsupported << 0 << "";
  QTest::newRow("no model, recorded") << "es-ES" << true << true << "" << 0 << "";
  QTest::newRow("no model, the recording cannot be made")
      << "es-ES" << true << false << "Audio engine failed: The recording could not be created." << 0 << "";
}

void TestSpeechEngine::localesWithoutTheirOwnModel() {
  QFETCH(QString, locale);
  QFETCH(bool, records);
  QFETCH(bool, folderExists);
  QFETCH(QString, error);
  QFETCH(int, sessions);
  QFETCH(QString, words);
  recognizer_->servedBy = {{QStringLiteral("en-GB"), QStringLiteral("en-US")},
                           {QStringLiteral("en-IN"), QStringLiteral("en-US")}};
  recognizer_->status = SpeechRecognizer::AssetStatus::supported;
  const QString folder = folderExists ? dir_->path() : dir_->filePath(QStringLiteral("gone"));
  SpeechEngine engine(audio_, recognizer_, folder);
  engine.recordsAudio = records;
  QStringList statuses;
  engine.onStatus = [&](const QString& text) { statuses << text; };
  QString heard;
  engine.onResult = [&](const QString& text, bool isFinal) {
    if (isFinal) heard += text;
  };
  std::atomic<int> levels{0};
  engine.onAudioLevel = [&](float) { ++levels; };
  QCOMPARE(engine.onDeviceLocale(locale), sessions ? std::optional<QString>(QStringLiteral("en-US")) : std::nullopt);

  auto started = startEngine(engine, locale);
  QCOMPARE(started->error, error);
  if (!error.isEmpty()) {
    QCOMPARE(audio_->starts.load(), 0);
    QCOMPARE(engine.state(), SpeechEngine::State::idle);
    QVERIFY(wavFiles(dir_->path()).isEmpty());
    return;
  }
  // Only a model that is used is prepared.
  QCOMPARE(statuses.isEmpty(), sessions == 0);
  audio_->deliver(sine(16000.0, 1, 1.0, 0.5f));
  const auto stopped = stopEngine(engine);
  QVERIFY(stopped->done);
  QCOMPARE(recognizer_->log->sessions, sessions);
  QCOMPARE(heard, words);
  QVERIFY(levels.load() > 0);
  QCOMPARE(stopped->recording.has_value(), records);
  if (records) {
    QCOMPARE(QFileInfo(*stopped->recording).size(), qint64(44 + 16000 * 2));
    QFile::remove(*stopped->recording);
  }
}

void TestSpeechEngine::modelStatusTexts_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<bool>("givesRequest");
  QTest::addColumn<QString>("installError");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<bool>("starts");
  const QString loading = QStringLiteral("Loading the on-device model for en-US…");
  QTest::newRow("installed: no text") << int(SpeechRecognizer::AssetStatus::installed) << true << QString() << QStringList{}
                                      << true;
  QTest::newRow("supported: load, then ready")
      << int(SpeechRecognizer::AssetStatus::supported) << true << QString() << QStringList{loading, "Model ready"}
      << true;
  QTest::newRow("no installation request: still ready")
      << int(SpeechRecognizer::AssetStatus::downloading) << false << QString()
      << QStringList{loading, "Model ready"} << true;
  QTest::newRow("installation fails: its error, unchanged")
      << int(SpeechRecognizer::AssetStatus::unsupported) << true << "Install the package pocketsphinx-en-us."
      << QStringList{loading} << false;
}

void TestSpeechEngine::modelStatusTexts() {
  QFETCH(int, status);
  QFETCH(bool, givesRequest);
  QFETCH(QString, installError);
  QFETCH(QStringList, expected);
  QFETCH(bool, starts);
  recognizer_->status = SpeechRecognizer::AssetStatus(status);
  recognizer_->installGivesRequest = givesRequest;
  if (!installError.isEmpty()) recognizer_->installError = installError;
  QStringList statuses;
  engine_->onStatus = [&](const QString& s) {
    QVERIFY(MainQueue::isMainThread());
    statuses << s;
  };
  auto out = startEngine(*engine_);
  QCOMPARE(statuses, expected);
  QCOMPARE(out->error, installError);
  QCOMPARE(engine_->state(), starts ? SpeechEngine::State::running : SpeechEngine::State::idle);
  QCOMPARE(audio_->starts.load(), starts ? 1 : 0);
  stopEngine(*engine_);
}

void TestSpeechEngine::noAudioFormat_data() {
  QTest::addColumn<bool>("noFormat");
  QTest::addColumn<bool>("noSession");
  QTest::addColumn<int>("errorCase");
  QTest::addColumn<QString>("error");
  QTest::newRow("no recogniser format") << true << false << int(SpeechEngineError::Case::noAudioFormat)
                                        << "Could not negotiate a compatible audio format with the speech analyzer.";
  QTest::newRow("no recognition session")
      << false << true << int(SpeechEngineError::Case::engineFailed)
      << "Audio engine failed: The speech recognizer could not start a recognition session.";
}

void TestSpeechEngine::noAudioFormat() {
  QFETCH(bool, noFormat);
  QFETCH(bool, noSession);
  QFETCH(int, errorCase);
  QFETCH(QString, error);
  if (noFormat) recognizer_->format.reset();
  recognizer_->refusesSessions = noSession;
  engine_->contextualStrings = {QStringLiteral("Lorvane")};
  engine_->recordsAudio = true;
  auto out = startEngine(*engine_);
  QCOMPARE(out->errorCase, std::optional(SpeechEngineError::Case(errorCase)));
  QCOMPARE(out->error, error);
  QVERIFY(wavFiles(dir_->path()).isEmpty());
  QCOMPARE(audio_->starts.load(), 0);
  QCOMPARE(engine_->state(), SpeechEngine::State::idle);
}

void TestSpeechEngine::stateMachine() {
  FakeGate gate;
  recognizer_->status = SpeechRecognizer::AssetStatus::supported;
  recognizer_->installGate = &gate;
  QCOMPARE(engine_->state(), SpeechEngine::State::idle);
  QCOMPARE(stopEngine(*engine_)->recording, std::nullopt);  // a stop while idle returns none at once

  auto started = std::make_shared<Outcome>();
  runStart(*engine_, QStringLiteral("en-US"), started);
  QVERIFY(!started->done);
  QCOMPARE(engine_->state(), SpeechEngine::State::starting);
  QCOMPARE(stopEngine(*engine_)->recording, std::nullopt);  // nothing to stop while starting
  QCOMPARE(engine_->state(), SpeechEngine::State::starting);

  gate.open();
  QVERIFY(TestSupport::waitUntil([&] { return started->done; }));
  QVERIFY(started->error.isEmpty());
  QCOMPARE(engine_->state(), SpeechEngine::State::running);
  QVERIFY(audio_->isCapturing());
  QCOMPARE(audio_->requestedFrames, 1024);

  auto stopped = std::make_shared<Outcome>();
  runStop(*engine_, stopped);
  QCOMPARE(engine_->state(), SpeechEngine::State::stopping);  // waiting for the last results
  QVERIFY(!audio_->isCapturing());
  QVERIFY(TestSupport::waitUntil([&] { return stopped->done; }));
  QCOMPARE(engine_->state(), SpeechEngine::State::idle);

  // And round again: a second run on the same engine.
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  QCOMPARE(engine_->state(), SpeechEngine::State::running);
  stopEngine(*engine_);
  QCOMPARE(audio_->starts.load(), 2);
}

void TestSpeechEngine::secondStartWhileStartingIsRefused() {
  FakeGate gate;
  recognizer_->status = SpeechRecognizer::AssetStatus::supported;
  recognizer_->installGate = &gate;
  auto first = std::make_shared<Outcome>();
  runStart(*engine_, QStringLiteral("en-US"), first);
  QCOMPARE(engine_->state(), SpeechEngine::State::starting);

  auto second = startEngine(*engine_);
  QVERIFY(second->done);
  QCOMPARE(second->errorCase, SpeechEngineError::Case::engineFailed);
  QCOMPARE(second->error, QStringLiteral("Audio engine failed: Another start is still in progress."));
  QCOMPARE(engine_->state(), SpeechEngine::State::starting);  // the first start is untouched

  gate.open();
  QVERIFY(TestSupport::waitUntil([&] { return first->done; }));
  QVERIFY(first->error.isEmpty());
  QCOMPARE(audio_->starts.load(), 1);  // one capture, one tap
  QCOMPARE(recognizer_->log->sessions, 1);
  stopEngine(*engine_);
}

void TestSpeechEngine::startWhileRunningChangesNothing() {
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  engine_->recordsAudio = true;
  auto again = startEngine(*engine_, QStringLiteral("xx-XX"));
  QVERIFY(again->error.isEmpty());
  QCOMPARE(audio_->starts.load(), 1);
  QCOMPARE(recognizer_->log->sessions, 1);
  QCOMPARE(recognizer_->localeQueries, 1);
  QVERIFY(wavFiles(dir_->path()).isEmpty());
  QCOMPARE(stopEngine(*engine_)->recording, std::nullopt);
}

void TestSpeechEngine::startWhileStoppingKeepsBothRuns() {
  QStringList finals;
  engine_->onResult = [&](const QString& text, bool isFinal) {
    if (isFinal) finals << text;
  };
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  auto firstStop = std::make_shared<Outcome>();
  runStop(*engine_, firstStop);
  QCOMPARE(engine_->state(), SpeechEngine::State::stopping);
  // The capture is free again: a new run may start while the old one's last words are due.
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  QCOMPARE(engine_->state(), SpeechEngine::State::running);
  QVERIFY(TestSupport::waitUntil([&] { return firstStop->done; }));
  QCOMPARE(finals, (QStringList{"Hello", " world"}));
  // The first stop left the second run whole: it still hears and finishes.
  QCOMPARE(engine_->state(), SpeechEngine::State::running);
  audio_->deliver(sine(16000, 1, 0.2, 0.5f));
  stopEngine(*engine_);
  QCOMPARE(finals, (QStringList{"Hello", " world", "Hello", " world"}));
  QCOMPARE(recognizer_->log->sessions, 2);
  QCOMPARE(recognizer_->log->samples, qint64(3200));
}

void TestSpeechEngine::level_data() {
  QTest::addColumn<int>("sampleFormat");
  QTest::addColumn<int>("channels");
  QTest::addColumn<QVector<float>>("samples");
  QTest::addColumn<float>("expected");
  const auto f32 = int(SampleFormat::float32), i16 = int(SampleFormat::int16);
  QTest::newRow("silence") << f32 << 1 << QVector<float>(1024, 0.0f) << 0.0f;
  QVector<float> square(1024);
  for (int i = 0; i < square.size(); ++i) square[i] = (i / 8) % 2 ? 1.0f : -1.0f;
  QTest::newRow("full-scale square") << f32 << 1 << square << 1.0f;
  QTest::newRow("rms 0.01 is one third") << f32 << 1 << QVector<float>(512, 0.01f) << 1.0f / 3.0f;
  QTest::newRow("rms 0.001 is the floor") << f32 << 1 << QVector<float>(512, 0.001f) << 0.0f;
  QTest::newRow("rms 0.1 is two thirds") << f32 << 1 << QVector<float>(512, -0.1f) << 2.0f / 3.0f;
  QTest::newRow("above full scale is capped") << f32 << 1 << QVector<float>(64, 4.0f) << 1.0f;
  QTest::newRow("empty buffer") << f32 << 1 << QVector<float>{} << 0.0f;
  QVector<float> stereo;
  for (int i = 0; i < 256; ++i) stereo << 0.0f << 1.0f;  // loud only on channel 1
  QTest::newRow("channel 0 only") << f32 << 2 << stereo << 0.0f;
  QVector<float> stereo0;
  for (int i = 0; i < 256; ++i) stereo0 << 0.01f << 1.0f;
  QTest::newRow("channel 0 of two") << f32 << 2 << stereo0 << 1.0f / 3.0f;
  QTest::newRow("16-bit rms 0.01") << i16 << 1 << QVector<float>(512, 0.01f) << 1.0f / 3.0f;
  QTest::newRow("16-bit full scale") << i16 << 1 << QVector<float>(512, -1.0f) << 1.0f;
  QTest::newRow("neither float nor 16-bit") << int(SampleFormat::other) << 1 << QVector<float>(512, 0.5f) << 0.0f;
  QTest::newRow("not a number") << f32 << 1 << QVector<float>(16, std::nanf("")) << 0.0f;
}

void TestSpeechEngine::level() {
  QFETCH(int, sampleFormat);
  QFETCH(int, channels);
  QFETCH(QVector<float>, samples);
  QFETCH(float, expected);
  const auto format = SampleFormat(sampleFormat);
  std::vector<qint16> ints;
  for (float s : samples) ints.push_back(static_cast<qint16>(std::max(-32768.0f, std::min(32767.0f, s * 32768.0f))));
  AudioBuffer buffer{AudioFormat{48000.0, channels, format},
                     format == SampleFormat::int16 ? static_cast<const void*>(ints.data()) : samples.constData(),
                     static_cast<int>(samples.size() / channels)};
  const float got = SpeechEngine::level(buffer);
  QVERIFY2(std::fabs(got - expected) < 1e-3f, qPrintable(QStringLiteral("level %1, expected %2").arg(got).arg(expected)));
}

void TestSpeechEngine::conversionCapacity_data() {
  QTest::addColumn<double>("inputRate");
  QTest::addColumn<int>("channels");
  QTest::addColumn<int>("frames");
  QTest::addColumn<int>("expected");
  QTest::newRow("48 kHz stereo") << 48000.0 << 2 << 1024 << 341 + 64;
  QTest::newRow("44.1 kHz rounds down") << 44100.0 << 1 << 1024 << 371 + 64;
  QTest::newRow("same rate") << 16000.0 << 1 << 1024 << 1024 + 64;
  QTest::newRow("8 kHz doubles") << 8000.0 << 1 << 1000 << 2000 + 64;
  QTest::newRow("short last buffer") << 48000.0 << 1 << 100 << 33 + 64;
}

void TestSpeechEngine::conversionCapacity() {
  QFETCH(double, inputRate);
  QFETCH(int, channels);
  QFETCH(int, frames);
  QFETCH(int, expected);
  QCOMPARE(SpeechEngine::conversionCapacity(inputRate, 16000.0, frames), expected);
  // The engine hands exactly that room to both converters, buffer by buffer.
  audio_->format = AudioFormat{inputRate, channels, SampleFormat::float32};
  engine_->recordsAudio = true;
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  audio_->requestedFrames = frames;
  audio_->deliver(std::vector<float>(static_cast<size_t>(frames * channels), 0.25f));
  stopEngine(*engine_);
  QCOMPARE(audio_->capacities(), (std::vector<int>{expected, expected}));
}

void TestSpeechEngine::failedConversionsFeedNothing_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("noConverter");
  QTest::newRow("conversion fails") << int(FakeAudioConverter::Mode::fails) << false;
  QTest::newRow("conversion gives no frames") << int(FakeAudioConverter::Mode::givesNothing) << false;
  QTest::newRow("no converter at all") << int(FakeAudioConverter::Mode::normal) << true;
}

void TestSpeechEngine::failedConversionsFeedNothing() {
  QFETCH(int, mode);
  QFETCH(bool, noConverter);
  audio_->converterMode = FakeAudioConverter::Mode(mode);
  audio_->refusesConverters = noConverter;
  engine_->recordsAudio = true;
  int levels = 0;
  engine_->onAudioLevel = [&](float) { ++levels; };
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  QCOMPARE(engine_->state(), SpeechEngine::State::running);
  const int buffers = audio_->deliver(sine(16000, 1, 0.5, 0.5f));
  auto stopped = stopEngine(*engine_);
  QVERIFY(stopped->done);
  QCOMPARE(levels, buffers);  // the meter still moves
  QCOMPARE(recognizer_->log->samples, 0);
  QCOMPARE(stopped->recording, std::nullopt);  // header only, or no writer at all: no file
  QVERIFY(wavFiles(dir_->path()).isEmpty());
}

void TestSpeechEngine::callbacksThreadsAndOrder() {
  // A spoken "Hello world." in the 16-bit format of a real device.
  AudioFormat format;
  const std::vector<float> frames =
      FakeAudioInput::readWav(QStringLiteral(LORVANE_SOURCE_DIR "/tests/data/hello-world.wav"), &format);
  QVERIFY(!frames.empty());
  QCOMPARE(format, (AudioFormat{16000.0, 1, SampleFormat::int16}));
  audio_->format = format;

  struct Seen {
    QString text;
    bool isFinal;
    bool onMain;
  };
  std::vector<Seen> results;
  std::atomic<int> levelsOffMain{0}, levelsOnMain{0};
  engine_->onResult = [&](const QString& text, bool isFinal) {
    results.push_back({text, isFinal, MainQueue::isMainThread()});
  };
  engine_->onAudioLevel = [&](float level) {
    QThread::currentThread() == qApp->thread() ? ++levelsOnMain : ++levelsOffMain;
    Q_UNUSED(level);
  };
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  const int buffers = audio_->deliver(frames);
  QVERIFY(buffers > 1);
  auto stopped = stopEngine(*engine_);

  // Every result, the finals included, arrived before stop() returned, on the main thread,
  // in the recogniser's order.
  QCOMPARE(levelsOffMain.load(), buffers);
  QCOMPARE(levelsOnMain.load(), 0);
  QCOMPARE(int(results.size()), buffers + 2);
  for (const auto& r : results) QVERIFY(r.onMain);
  for (int i = 0; i < buffers; ++i) QVERIFY(!results[i].isFinal);
  QCOMPARE(results[buffers].text, QStringLiteral("Hello"));
  QCOMPARE(results[buffers + 1].text, QStringLiteral(" world"));
  QVERIFY(results[buffers + 1].isFinal);
  // Every sample reached the recogniser, none twice.
  const qint64 inputFrames = static_cast<qint64>(frames.size()) / format.channels;
  QVERIFY(std::llabs(recognizer_->log->samples - inputFrames * 16000 / qint64(format.sampleRate)) <= 1);
  // The recogniser's callbacks came from its own thread, neither the capture nor the main thread.
  std::lock_guard guard(recognizer_->log->lock);
  for (auto id : recognizer_->log->handlerThreads) {
    QVERIFY(id != audio_->captureThread);
    QVERIFY(id != std::this_thread::get_id());
  }
}

void TestSpeechEngine::stopDrainsWhatTheConvertersHoldBack() {
  // Converters that keep 500 frames (31 ms) back, as a resampling filter does: the sound just
  // before the stop still reaches the recogniser and the file.
  audio_->format = AudioFormat{48000.0, 1, SampleFormat::float32};
  audio_->converterHoldBack = 500;
  engine_->recordsAudio = true;
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  audio_->deliver(sine(48000, 1, 1.0, 0.5f));
  const auto path = stopEngine(*engine_)->recording;
  QCOMPARE(recognizer_->log->samples, qint64(16000));
  QVERIFY(path);
  QCOMPARE(QFileInfo(*path).size(), qint64(44 + 2 * 16000));
}

void TestSpeechEngine::levelCallbackIsTakenAtStart() {
  int first = 0, second = 0;
  engine_->onAudioLevel = [&](float) { ++first; };
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  engine_->onAudioLevel = [&](float) { ++second; };
  audio_->deliver(sine(16000, 1, 0.2, 0.5f));
  stopEngine(*engine_);
  QVERIFY(first > 0);
  QCOMPARE(second, 0);
}

void TestSpeechEngine::contextualStrings_data() {
  QTest::addColumn<QStringList>("vocabulary");
  QTest::addColumn<bool>("set");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("none") << QStringList{} << false << QStringList{};
  QTest::newRow("all blank") << QStringList{"", "  ", "\n\t"} << false << QStringList{};
  QTest::newRow("trimmed, blanks dropped, order kept")
      << QStringList{"  Lorvane ", "", "PocketSphinx\n", " Kubernetes"} << true
      << QStringList{"Lorvane", "PocketSphinx", "Kubernetes"};
}

void TestSpeechEngine::contextualStrings() {
  QFETCH(QStringList, vocabulary);
  QFETCH(bool, set);
  QFETCH(QStringList, expected);
  engine_->contextualStrings = vocabulary;
  // The fake refuses the strings, as a recogniser that cannot use them does: the run goes on.
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  QCOMPARE(engine_->state(), SpeechEngine::State::running);
  stopEngine(*engine_);
  std::lock_guard guard(recognizer_->log->lock);
  QCOMPARE(recognizer_->log->contextSet, set);
  QCOMPARE(recognizer_->log->contextualStrings, expected);
}

void TestSpeechEngine::recordingHeaderAndContent_data() {
  QTest::addColumn<double>("rate");
  QTest::addColumn<int>("channels");
  QTest::newRow("16 kHz mono") << 16000.0 << 1;
  QTest::newRow("48 kHz stereo") << 48000.0 << 2;
}

void TestSpeechEngine::recordingHeaderAndContent() {
  QFETCH(double, rate);
  QFETCH(int, channels);
  audio_->format = AudioFormat{rate, channels, SampleFormat::float32};
  engine_->recordsAudio = true;
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  const std::vector<float> input = sine(rate, channels, 1.0, 0.5f);
  audio_->deliver(input);
  const auto path = stopEngine(*engine_)->recording;
  QVERIFY(path);
  QCOMPARE(QFileInfo(*path).absolutePath(), QDir(dir_->path()).absolutePath());
  QVERIFY(QRegularExpression(QStringLiteral("^lorvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$"))
              .match(QFileInfo(*path).fileName())
              .hasMatch());

  // The temporary folder is shared with other users: the recording is the user's alone.
  QCOMPARE(QFileInfo(*path).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther),
           QFileDevice::Permissions());

  QFile file(*path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QVERIFY(bytes.size() > 44);
  const char* h = bytes.constData();
  QCOMPARE(bytes.left(4), QByteArray("RIFF"));
  QCOMPARE(qFromLittleEndian<quint32>(h + 4), quint32(bytes.size() - 8));
  QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
  QCOMPARE(qFromLittleEndian<quint16>(h + 20), quint16(1));  // integer PCM
  QCOMPARE(qFromLittleEndian<quint16>(h + 22), quint16(1));
  QCOMPARE(qFromLittleEndian<quint32>(h + 24), quint32(16000));
  QCOMPARE(qFromLittleEndian<quint32>(h + 28), quint32(32000));
  QCOMPARE(qFromLittleEndian<quint16>(h + 32), quint16(2));
  QCOMPARE(qFromLittleEndian<quint16>(h + 34), quint16(16));
  QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
  QCOMPARE(qFromLittleEndian<quint32>(h + 40), quint32(bytes.size() - 44));
  // One second in, one second of 16 kHz samples out, little-endian, channel 0's signal.
  QCOMPARE((bytes.size() - 44) / 2, 16000);
  const qint16 fifth = qFromLittleEndian<qint16>(h + 44 + 2 * 5);
  QCOMPARE(int(fifth), int(std::lround(0.5f * std::sin(2 * M_PI * 440 * 5 / 16000.0) * 32768.0f)));
  QFile::remove(*path);

  // The next run without recording leaves nothing and returns none.
  engine_->recordsAudio = false;
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  audio_->deliver(input);
  QCOMPARE(stopEngine(*engine_)->recording, std::nullopt);
  QVERIFY(wavFiles(dir_->path()).isEmpty());
}

void TestSpeechEngine::recordingSizeRule_data() {
  QTest::addColumn<qint64>("bytes");
  QTest::addColumn<bool>("readable");
  QTest::addColumn<bool>("kept");
  QTest::newRow("empty") << qint64(0) << true << false;
  QTest::newRow("header alone") << qint64(44) << true << false;
  QTest::newRow("45 bytes") << qint64(45) << true << true;
  QTest::newRow("one sample") << qint64(46) << true << true;
  QTest::newRow("size unreadable") << qint64(0) << false << false;
}

void TestSpeechEngine::recordingSizeRule() {
  QFETCH(qint64, bytes);
  QFETCH(bool, readable);
  QFETCH(bool, kept);
  QCOMPARE(SpeechEngine::keepsRecordingOfSize(readable ? std::optional<qint64>(bytes) : std::nullopt), kept);
}

void TestSpeechEngine::slowDiskDoesNotHoldTheCaptureThread() {
  // A disk that does not answer: the first write blocks until the test lets it go.
  std::latch writerBlocked(1), release(1);
  std::atomic<bool> first{true}, writerOnCaptureThread{false};
  std::atomic<std::thread::id> captureThread{};
  engine_->beforeRecordingWrite_ = [&] {
    if (std::this_thread::get_id() == captureThread.load()) writerOnCaptureThread = true;
    if (first.exchange(false)) writerBlocked.count_down();
    release.wait();
  };
  audio_->format = AudioFormat{48000.0, 2, SampleFormat::float32};
  audio_->converterHoldBack = 300;
  engine_->recordsAudio = true;
  int levels = 0;
  engine_->onAudioLevel = [&](float) {
    captureThread = std::this_thread::get_id();
    ++levels;
  };
  QVERIFY(startEngine(*engine_)->error.isEmpty());

  // Every buffer of two seconds passes the tap while the writer hangs on its first write.
  const std::vector<float> input = sine(48000, 2, 2.0, 0.5f);
  std::atomic<bool> delivered{false};
  int buffers = 0;
  std::thread feeder([&] {
    buffers = audio_->deliver(input);
    delivered = true;
  });
  writerBlocked.wait();
  const bool handlerReturnedWhileBlocked = TestSupport::waitUntil([&] { return delivered.load(); }, 30000);
  release.count_down();
  feeder.join();
  QVERIFY(handlerReturnedWhileBlocked);
  QVERIFY(!writerOnCaptureThread);
  QCOMPARE(levels, buffers);

  // The stop waits for the writer: the file holds every sample, with a header that says so.
  const auto path = stopEngine(*engine_)->recording;
  QVERIFY(path);
  QFile file(*path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QCOMPARE(bytes.size(), 44 + 2 * 32000);
  QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
  QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
  for (int i : {0, 5, 15999, 31999}) {
    const qint16 sample = qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * i);
    QCOMPARE(int(sample), int(std::lround(0.5f * std::sin(2 * M_PI * 440 * (3 * i) / 48000.0) * 32768.0f)));
  }
}

void TestSpeechEngine::recordingWithoutAudioIsDeleted() {
  engine_->recordsAudio = true;
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  QCOMPARE(wavFiles(dir_->path()).size(), 1);  // the file exists while the run records
  QCOMPARE(stopEngine(*engine_)->recording, std::nullopt);
  QVERIFY(wavFiles(dir_->path()).isEmpty());
}

void TestSpeechEngine::failedAudioStartLeavesNothing() {
  audio_->startFails = true;
  engine_->recordsAudio = true;
  auto out = startEngine(*engine_);
  QCOMPARE(out->errorCase, SpeechEngineError::Case::engineFailed);
  QCOMPARE(out->error, QStringLiteral("Audio engine failed: The device is busy."));
  QVERIFY(!audio_->isCapturing());
  QVERIFY(wavFiles(dir_->path()).isEmpty());
  QCOMPARE(engine_->state(), SpeechEngine::State::idle);
  QCOMPARE(stopEngine(*engine_)->recording, std::nullopt);
  // A later start works.
  audio_->startFails = false;
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  stopEngine(*engine_);
}

void TestSpeechEngine::recognizerFailureMidRun() {
  recognizer_->failAfterSamples = 2000;
  QStringList errors;
  std::atomic<int> levels{0};
  engine_->onError = [&](const LocalizedError& e) {
    QVERIFY(MainQueue::isMainThread());
    errors << e.description();
  };
  engine_->onAudioLevel = [&](float) { ++levels; };
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  audio_->deliver(sine(16000, 1, 0.5, 0.5f));
  QVERIFY(TestSupport::waitUntil([&] { return !errors.isEmpty(); }));
  const int before = levels.load();
  audio_->deliver(sine(16000, 1, 0.5, 0.5f));  // capture goes on after the failure
  QVERIFY(levels.load() > before);
  QCOMPARE(engine_->state(), SpeechEngine::State::running);
  auto stopped = stopEngine(*engine_);
  QVERIFY(stopped->done);
  QCOMPARE(errors, QStringList{"The decoder stopped."});
}

// A stop still waiting for the last words keeps the run's session; the engine may go meanwhile
// (its model quits). The session's thread then reports into a gone engine: nothing of that may
// reach freed memory or a callback.
void TestSpeechEngine::engineGoneWhileItsLastWordsAreDue() {
  int results = 0;
  engine_->onResult = [&](const QString&, bool) { ++results; };
  QVERIFY(startEngine(*engine_)->error.isEmpty());
  audio_->deliver(sine(16000, 1, 0.2, 0.5f));
  QVERIFY(TestSupport::waitUntil([&] { return results > 0; }));
  auto stopped = std::make_shared<Outcome>();
  runStop(*engine_, stopped);
  QCOMPARE(engine_->state(), SpeechEngine::State::stopping);
  engine_.reset();
  const int before = results;
  QVERIFY(TestSupport::waitUntil([&] { return recognizer_->log->endsReported.load() == 1; }));
  QCoreApplication::sendPostedEvents();
  QCOMPARE(results, before);
  QVERIFY(!stopped->done);
}

QTEST_GUILESS_MAIN(TestSpeechEngine)
#include "tst_speechengine.moc"
