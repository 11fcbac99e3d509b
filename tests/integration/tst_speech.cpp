// The speech engine over the real sound server and PocketSphinx, inside the headless
// session: sentences spoken by flite are played into the virtual microphone in real time.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <mutex>

#include "core/pipeline/SpeechEngine.h"
#include "fakes/FakeAudioInput.h"
#include "linux/PocketSphinxRecognizer.h"
#include "linux/PulseAudioInput.h"
#include "linux/SoxrConverter.h"
#include "support/SpeechSupport.h"

using namespace SpeechSupport;

namespace {
QString sink() {
  const QByteArray s = qgetenv("LORVANE_TEST_SINK");
  return s.isEmpty() ? QStringLiteral("vspk") : QString::fromUtf8(s);
}

bool play(const QString& wav) { return run(QStringLiteral("paplay"), {QStringLiteral("-d"), sink(), wav}); }

// The finals of one dictation of the file, fed straight from it; `failures` gets each error.
QString dictateFile(const std::shared_ptr<SpeechRecognizer>& recognizer, const QString& wav, const QString& folder,
                    QStringList* failures = nullptr) {
  AudioFormat format;
  const std::vector<float> frames = FakeAudioInput::readWav(wav, &format);
  auto input = std::make_shared<FakeAudioInput>();
  input->format = format;
  SpeechEngine engine(input, recognizer, folder);
  QString transcript;
  engine.onResult = [&](const QString& text, bool isFinal) {
    if (isFinal) transcript += text;
  };
  engine.onError = [&](const LocalizedError& e) {
    if (failures) *failures << e.description();
  };
  auto started = startEngine(engine);
  if (!started->error.isEmpty()) {
    if (failures) *failures << started->error;
    return {};
  }
  input->deliver(frames);
  stopEngine(engine);
  return transcript;
}

// The means the state file holds, or none when it does not read as 13 numbers.
std::optional<QStringList> keptMeans(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QStringList fields = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char(','));
  if (fields.size() != 13) return std::nullopt;
  for (const QString& field : fields) {
    bool ok = false;
    field.toDouble(&ok);
    if (!ok) return std::nullopt;
  }
  return fields;
}

double rms(const std::vector<float>& samples, int stride = 1) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(stride), ++n) sum += double(samples[i]) * samples[i];
  return n ? std::sqrt(sum / double(n)) : 0;
}

// Seconds from the first to the last sample louder than -40 dBFS.
double speechSpan(const std::vector<float>& samples, double rate, int stride = 1) {
  qsizetype first = -1, last = -1;
  const qsizetype frames = qsizetype(samples.size()) / stride;
  for (qsizetype i = 0; i < frames; ++i) {
    if (std::fabs(samples[size_t(i * stride)]) > 0.01f) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return first < 0 ? 0 : double(last - first + 1) / rate;
}
}  // namespace

class TestSpeech : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void converterRunsOnAcrossBuffers_data();
  void converterRunsOnAcrossBuffers();
  void captureKeepsTheEnergyOfWhatWasPlayed();
  void noSoundServerIsNoInputDevice();
  void otherLocalesAreUnsupported_data();
  void otherLocalesAreUnsupported();
  void missingModelNamesItsPackage();
  void laterFinalsStartWithASpace();
  void thePronounIsWrittenCapital();
  void dictatesEverydaySentences();
  void aNewRecognizerStartsWhereTheLastEnded();
  void anUnreadableStateGivesTheModelDefaults_data();
  void anUnreadableStateGivesTheModelDefaults();

 private:
  QTemporaryDir dir_;
  QStringList sentences_;
  QStringList wavs_;
  std::shared_ptr<PulseAudioInput> audio_;
  std::shared_ptr<PocketSphinxRecognizer> recognizer_;
};

void TestSpeech::initTestCase() {
  QVERIFY(dir_.isValid());
  sentences_ = everydaySentences();
  for (int i = 0; i < sentences_.size(); ++i) {
    const QString wav = speak(sentences_[i], dir_.path(), QStringLiteral("s%1").arg(i));
    QVERIFY2(!wav.isEmpty(), "flite and sox make the fixtures");
    wavs_ << wav;
  }
  audio_ = std::make_shared<PulseAudioInput>();
  recognizer_ = std::make_shared<PocketSphinxRecognizer>();
  QVERIFY(recognizer_->loadModel());
}

void TestSpeech::converterRunsOnAcrossBuffers_data() {
  QTest::addColumn<double>("rate");
  QTest::addColumn<int>("channels");
  QTest::addColumn<bool>("int16");
  QTest::newRow("48 kHz stereo float") << 48000.0 << 2 << false;
  QTest::newRow("44.1 kHz mono 16-bit") << 44100.0 << 1 << true;
  QTest::newRow("16 kHz mono 16-bit passes through") << 16000.0 << 1 << true;
}

void TestSpeech::converterRunsOnAcrossBuffers() {
  QFETCH(double, rate);
  QFETCH(int, channels);
  QFETCH(bool, int16);
  const AudioFormat from{rate, channels, int16 ? SampleFormat::int16 : SampleFormat::float32};
  const AudioFormat to{16000.0, 1, SampleFormat::int16};
  auto converter = SoxrConverter::make(from, to);
  QVERIFY(converter);
  QVERIFY(!SoxrConverter::make(from, AudioFormat{16000.0, 1, SampleFormat::float32}));

  // Two seconds of a 440 Hz tone at half scale, in 1024-frame buffers.
  const int frames = int(rate * 2);
  std::vector<float> floats(size_t(frames * channels));
  std::vector<qint16> ints(floats.size());
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      floats[size_t(i * channels + c)] = 0.5f * float(std::sin(2 * M_PI * 440 * i / rate));
      ints[size_t(i * channels + c)] = qint16(std::lround(floats[size_t(i * channels + c)] * 32768));
    }
  std::vector<float> out;
  for (int at = 0; at < frames; at += 1024) {
    const int n = std::min(1024, frames - at);
    const void* data = int16 ? static_cast<const void*>(ints.data() + at * channels) : floats.data() + at * channels;
    std::vector<qint16> chunk(size_t(n * 16000 / rate) + 64);
    const int got = converter->convert(AudioBuffer{from, data, n}, chunk.data(), int(chunk.size()));
    QVERIFY(got >= 0);
    for (int i = 0; i < got; ++i) out.push_back(chunk[size_t(i)] / 32768.0f);
  }
  // Nothing dropped at the seams.
  // The filter holds back only a few ms (the recogniser hears the start at once)...
  if (rate != 16000)
    QVERIFY2(out.size() < 32000 && out.size() > 32000 - 100, qPrintable(QString::number(out.size())));
  // ...and draining gives out what it held back.
  for (;;) {
    std::vector<qint16> chunk(1024);
    const int got = converter->drain(chunk.data(), int(chunk.size()));
    QVERIFY(got >= 0);
    if (got == 0) break;
    for (int i = 0; i < got; ++i) out.push_back(chunk[size_t(i)] / 32768.0f);
  }
  QVERIFY2(std::fabs(double(out.size()) - 32000) <= 2, qPrintable(QString::number(out.size())));
  // No click at a seam: no step between neighbours larger than the tone's steepest.
  const double steepest = 0.5 * 2 * M_PI * 440 / 16000;
  double largest = 0;
  for (size_t i = 401; i + 1 < out.size(); ++i) largest = std::max(largest, double(std::fabs(out[i + 1] - out[i])));
  QVERIFY2(largest <= steepest * 1.05, qPrintable(QStringLiteral("step %1 > %2").arg(largest).arg(steepest)));
  // Level kept.
  std::vector<float> middle(out.begin() + 4000, out.end() - 4000);
  QVERIFY(std::fabs(20 * std::log10(rms(middle) / (0.5 / std::sqrt(2.0)))) < 0.1);
  if (rate == 16000 && int16) {
    for (int i = 0; i < 1000; ++i) QCOMPARE(qint16(std::lround(out[size_t(i)] * 32768)), ints[size_t(i)]);
  }
}

void TestSpeech::captureKeepsTheEnergyOfWhatWasPlayed() {
  const QString tone = dir_.filePath(QStringLiteral("tone.wav"));
  QVERIFY(run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                      QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                      tone, QStringLiteral("synth"), QStringLiteral("1.0"), QStringLiteral("sine"),
                                      QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")}));
  AudioFormat played;
  const std::vector<float> source = FakeAudioInput::readWav(tone, &played);
  QVERIFY(!source.empty());

  const AudioFormat format = audio_->inputFormat();
  QVERIFY(format.isUsable());
  std::mutex lock;
  std::vector<float> captured;
  QString error;
  QVERIFY2(audio_->start(format, 1024,
                          [&](const AudioBuffer& b) {
                            std::lock_guard guard(lock);
                            captured.insert(captured.end(), b.floatSamples(),
                                            b.floatSamples() + size_t(b.frames) * size_t(b.format.channels));
                          },
                          &error),
           qPrintable(error));
  QVERIFY(play(tone));
  audio_->stop();

  // The energy over the played second, channel 0, matches the file's within 1 dB.
  std::lock_guard guard(lock);
  double sum = 0;
  for (size_t i = 0; i < captured.size(); i += size_t(format.channels)) sum += double(captured[i]) * captured[i];
  const double capturedRms = std::sqrt(sum / (format.sampleRate * (double(source.size()) / played.sampleRate)));
  const double db = 20 * std::log10(capturedRms / rms(source));
  QVERIFY2(std::fabs(db) < 1.0, qPrintable(QStringLiteral("captured energy differs by %1 dB").arg(db)));
  // All of it, up to the stop right after the playing ended: the tone's length is in the
  // capture. The virtual sink itself loses 10.5 ms as a stream begins (parec sees the same), so
  // a fragment lost at the stop shows as a span below 0.985 s.
  const double span = speechSpan(captured, format.sampleRate, format.channels);
  qInfo("captured %.4f s of a 1 s tone, energy %+.3f dB", span, db);
  QVERIFY2(span > 0.985 && span < 1.005, qPrintable(QStringLiteral("captured %1 s of the tone").arg(span)));
}

void TestSpeech::noSoundServerIsNoInputDevice() {
  const QByteArray saved = qgetenv("PULSE_SERVER");
  qputenv("PULSE_SERVER", "unix:/nonexistent/lorvane-no-server");
  auto audio = std::make_shared<PulseAudioInput>();
  SpeechEngine engine(audio, recognizer_, dir_.path());
  auto out = startEngine(engine);
  if (saved.isEmpty()) qunsetenv("PULSE_SERVER");
  else qputenv("PULSE_SERVER", saved);
  QCOMPARE(out->errorCase, SpeechEngineError::Case::noInputDevice);
  QCOMPARE(out->error, QStringLiteral("No audio input device is available."));
}

void TestSpeech::otherLocalesAreUnsupported_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<bool>("supported");
  QTest::newRow("en-US") << "en-US" << true;
  QTest::newRow("en_US") << "en_US" << true;
  // The US-English model serves the other English locales.
  QTest::newRow("en-GB") << "en-GB" << true;
  QTest::newRow("en-IN") << "en-IN" << true;
  QTest::newRow("es-ES") << "es-ES" << false;
  QTest::newRow("fr-FR") << "fr-FR" << false;
  QTest::newRow("zh-CN") << "zh-CN" << false;
}

void TestSpeech::otherLocalesAreUnsupported() {
  QFETCH(QString, locale);
  QFETCH(bool, supported);
  QCOMPARE(recognizer_->supportedLocale(locale),
            supported ? std::optional<QString>(QStringLiteral("en-US")) : std::nullopt);
  if (supported) {
    QCOMPARE(recognizer_->assetStatus(locale), SpeechRecognizer::AssetStatus::installed);
    return;
  }
  SpeechEngine engine(audio_, recognizer_, dir_.path());
  auto out = startEngine(engine, locale);
  QCOMPARE(out->errorCase, SpeechEngineError::Case::unsupportedLocale);
  QCOMPARE(out->error, QStringLiteral("Speech recognition is not available for locale %1 on this computer.").arg(locale));
}

void TestSpeech::missingModelNamesItsPackage() {
  auto missing = std::make_shared<PocketSphinxRecognizer>(dir_.filePath(QStringLiteral("no-model")));
  QCOMPARE(missing->assetStatus(QStringLiteral("en-US")), SpeechRecognizer::AssetStatus::supported);
  QCOMPARE(missing->assetStatus(QStringLiteral("fr-FR")), SpeechRecognizer::AssetStatus::unsupported);
  SpeechEngine engine(audio_, missing, dir_.path());
  QStringList statuses;
  engine.onStatus = [&](const QString& s) { statuses << s; };
  auto out = startEngine(engine);
  QVERIFY(!out->errorCase);  // the recogniser's own error, unchanged
  QCOMPARE(out->error, QStringLiteral("The US-English speech model is not installed. Install the package "
                                      "pocketsphinx-en-us, then try again."));
  QCOMPARE(statuses, QStringList{QStringLiteral("Loading the on-device model for en-US…")});
  QCOMPARE(engine.state(), SpeechEngine::State::idle);
}

void TestSpeech::laterFinalsStartWithASpace() {
  // Three sentences in one take, fed straight from the file: the recogniser cuts them into
  // utterances, and the finals joined as they come read as one text.
  const QString take = dir_.filePath(QStringLiteral("take.wav"));
  QVERIFY(run(QStringLiteral("sox"), {wavs_[0], wavs_[1], wavs_[2], take}));
  AudioFormat format;
  const std::vector<float> frames = FakeAudioInput::readWav(take, &format);
  auto input = std::make_shared<FakeAudioInput>();
  input->format = format;
  SpeechEngine engine(input, recognizer_, dir_.path());
  QStringList finals, volatiles;
  engine.onResult = [&](const QString& text, bool isFinal) { (isFinal ? finals : volatiles) << text; };
  QVERIFY(startEngine(engine)->error.isEmpty());
  input->deliver(frames);
  QVERIFY(stopEngine(engine)->done);
  QVERIFY2(finals.size() >= 2, qPrintable(finals.join(QLatin1Char('|'))));
  QVERIFY(!finals.first().startsWith(QLatin1Char(' ')));
  for (qsizetype i = 1; i < finals.size(); ++i) QVERIFY(finals[i].startsWith(QLatin1Char(' ')));
  const QString joined = finals.join(QString());
  QVERIFY(!joined.contains(QStringLiteral("  ")));
  QVERIFY(!volatiles.isEmpty());
  for (qsizetype i = 1; i < volatiles.size(); ++i) QVERIFY2(volatiles[i] != volatiles[i - 1], "volatile results only when they change");
  QVERIFY(wordErrors(words(sentences_[0] + QLatin1Char(' ') + sentences_[1] + QLatin1Char(' ') + sentences_[2]),
                     words(joined)) <= 8);
}

void TestSpeech::thePronounIsWrittenCapital() {
  // The model's dictionary spells the pronoun in lower case; partials and finals alike carry
  // it capitalised, and no other word changes case.
  const QString wav = speak(QStringLiteral("I think I will go home, and I am sure I like it."), dir_.path(),
                            QStringLiteral("pronoun"));
  QVERIFY(!wav.isEmpty());
  AudioFormat format;
  const std::vector<float> frames = FakeAudioInput::readWav(wav, &format);
  auto input = std::make_shared<FakeAudioInput>();
  input->format = format;
  SpeechEngine engine(input, recognizer_, dir_.path());
  QStringList finals, volatiles;
  engine.onResult = [&](const QString& text, bool isFinal) { (isFinal ? finals : volatiles) << text; };
  QVERIFY(startEngine(engine)->error.isEmpty());
  input->deliver(frames);
  QVERIFY(stopEngine(engine)->done);
  const QString transcript = finals.join(QString());
  qInfo("heard: %s", qPrintable(transcript));
  const QStringList finalWords = transcript.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QVERIFY2(finalWords.count(QStringLiteral("I")) >= 2, qPrintable(transcript));
  QVERIFY(!volatiles.isEmpty());
  bool volatileWithPronoun = false;
  const QStringList lower = {"i", "i'm", "i'll", "i've", "i'd"};
  for (const QString& text : volatiles + finals) {
    const QStringList heard = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : heard) {
      QVERIFY2(!lower.contains(word), qPrintable(text));
      // Every other word stays as the dictionary spells it.
      if (!word.startsWith(QLatin1Char('I'))) QCOMPARE(word, word.toLower());
    }
    if (volatiles.contains(text) && heard.contains(QStringLiteral("I"))) volatileWithPronoun = true;
  }
  QVERIFY2(volatileWithPronoun, qPrintable(volatiles.join(QLatin1Char('|'))));
}

void TestSpeech::dictatesEverydaySentences() {
  SpeechEngine engine(audio_, recognizer_, dir_.path());
  int referenceWords = 0, errors = 0;
  for (int i = 0; i < wavs_.size(); ++i) {
    struct Seen {
      QString text;
      bool isFinal;
    };
    std::vector<Seen> results;
    std::atomic<int> levels{0};
    bool stopReturned = false, lateResult = false;
    engine.onResult = [&](const QString& text, bool isFinal) {
      if (stopReturned) lateResult = true;
      results.push_back({text, isFinal});
    };
    engine.onAudioLevel = [&](float) { ++levels; };
    engine.recordsAudio = true;
    auto started = startEngine(engine);
    QVERIFY2(started->error.isEmpty(), qPrintable(started->error));
    QVERIFY(play(wavs_[i]));
    auto stopped = stopEngine(engine);
    QVERIFY(stopped->done);
    stopReturned = true;
    QTest::qWait(100);
    QVERIFY2(!lateResult, "every result arrived before stop() returned");

    QString transcript;
    int firstFinal = -1;
    for (int k = 0; k < int(results.size()); ++k) {
      if (!results[k].isFinal) continue;
      if (firstFinal < 0) firstFinal = k;
      transcript += results[k].text;
    }
    QVERIFY2(firstFinal > 0, "volatile results come before the final one");
    QVERIFY(!results[0].isFinal);
    QVERIFY(levels.load() > 0);

    const QStringList reference = words(sentences_[i]), heard = words(transcript);
    referenceWords += int(reference.size());
    errors += wordErrors(reference, heard);
    qInfo("sentence %d: %s", i, qPrintable(transcript));

    // The recording holds the speech that was played: same span of sound, within 100 ms.
    QVERIFY(stopped->recording);
    AudioFormat recordedFormat, playedFormat;
    const std::vector<float> recorded = FakeAudioInput::readWav(*stopped->recording, &recordedFormat);
    const std::vector<float> played = FakeAudioInput::readWav(wavs_[i], &playedFormat);
    QCOMPARE(recordedFormat, (AudioFormat{16000.0, 1, SampleFormat::int16}));
    const double recordedSpan = speechSpan(recorded, 16000), playedSpan = speechSpan(played, 16000);
    QVERIFY2(std::fabs(recordedSpan - playedSpan) <= 0.1,
             qPrintable(QStringLiteral("recorded %1 s of sound, played %2 s").arg(recordedSpan).arg(playedSpan)));
    QVERIFY(double(recorded.size()) / 16000 >= double(played.size()) / 16000 - 0.1);
    QFile::remove(*stopped->recording);
  }
  const double wer = double(errors) / referenceWords;
  qInfo("word error rate over %d sentences: %.1f %% (%d of %d words)", int(wavs_.size()), 100 * wer, errors,
        referenceWords);
  QVERIFY(wer <= 0.30);
}

void TestSpeech::aNewRecognizerStartsWhereTheLastEnded() {
  // A voice whose spectrum is far from the model's means: a decoder that starts from them hears
  // the first sentence worse than one that starts from where the last run ended.
  QStringList awb;
  for (int i = 0; i < int(sentences_.size()); ++i) {
    awb << speak(sentences_[i], dir_.path(), QStringLiteral("awb%1").arg(i), QStringLiteral("awb"));
    QVERIFY(!awb.last().isEmpty());
  }
  const QString state = dir_.filePath(QStringLiteral("profile/Lorvane/speech-state"));
  QFile::remove(state);
  {
    // The first run of the app: a few dictations, then it quits.
    auto first = std::make_shared<PocketSphinxRecognizer>(QString(), state);
    QVERIFY(first->loadModel());
    for (int i = 3; i < int(awb.size()); ++i) dictateFile(first, awb[i], dir_.path());
  }
  QVERIFY2(keptMeans(state), "the state is kept once a dictation ended");
  QCOMPARE(QFileInfo(state).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                             QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
           QFileDevice::Permissions());
  QCOMPARE(QFileInfo(QFileInfo(state).absolutePath()).permissions() & (QFile::ReadOther | QFile::ExeOther),
           QFileDevice::Permissions());

  // The second run: its first dictation is heard as its repeat is.
  auto second = std::make_shared<PocketSphinxRecognizer>(QString(), state);
  QVERIFY(second->loadModel());
  QStringList failures;
  const QString firstHeard = dictateFile(second, awb[2], dir_.path(), &failures);
  const QString repeat = dictateFile(second, awb[2], dir_.path(), &failures);
  QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
  qInfo("first after the start: %s | repeat: %s", qPrintable(firstHeard), qPrintable(repeat));
  QCOMPARE(words(firstHeard), words(repeat));
  QVERIFY2(wordErrors(words(sentences_[2]), words(firstHeard)) <= 2, qPrintable(firstHeard));

  // Without the state, the same first dictation is the model's: worse than its repeat.
  auto cold = std::make_shared<PocketSphinxRecognizer>();
  QVERIFY(cold->loadModel());
  const QString coldHeard = dictateFile(cold, awb[2], dir_.path());
  qInfo("first without a kept state: %s", qPrintable(coldHeard));
  QVERIFY2(wordErrors(words(sentences_[2]), words(coldHeard)) > wordErrors(words(sentences_[2]), words(firstHeard)),
           qPrintable(coldHeard));
}

void TestSpeech::anUnreadableStateGivesTheModelDefaults_data() {
  QTest::addColumn<QByteArray>("contents");
  QTest::addColumn<bool>("exists");
  QTest::newRow("missing") << QByteArray() << false;
  QTest::newRow("empty") << QByteArray() << true;
  QTest::newRow("not numbers") << QByteArray("{\"cmn\": [41, -5]}\n") << true;
  QTest::newRow("cut short") << QByteArray("41.00,-5.29,-0.12,5.09,2.48,-4.07") << true;
  QTest::newRow("one too many") << QByteArray("1,2,3,4,5,6,7,8,9,10,11,12,13,14\n") << true;
  QTest::newRow("not finite") << QByteArray("41,nan,-0.12,5.09,2.48,-4.07,-1.37,-1.78,-5.08,-2.05,-6.45,-1.42,inf") << true;
  QTest::newRow("binary") << QByteArray("\x00\xff\x13,\x80", 5) << true;
}

void TestSpeech::anUnreadableStateGivesTheModelDefaults() {
  QFETCH(QByteArray, contents);
  QFETCH(bool, exists);
  const QString wav = wavs_[3];
  // What a decoder that starts from the model's normalisation hears.
  auto reference = std::make_shared<PocketSphinxRecognizer>();
  QVERIFY(reference->loadModel());
  const QString expected = dictateFile(reference, wav, dir_.path());
  QVERIFY(!expected.isEmpty());

  const QString state = dir_.filePath(QStringLiteral("unreadable/Lorvane/speech-state"));
  QFile::remove(state);
  if (exists) {
    QVERIFY(QDir().mkpath(QFileInfo(state).absolutePath()));
    QFile file(state);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
  }
  auto recognizer = std::make_shared<PocketSphinxRecognizer>(QString(), state);
  QVERIFY(recognizer->loadModel());
  QStringList failures;
  const QString heard = dictateFile(recognizer, wav, dir_.path(), &failures);
  QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
  QCOMPARE(heard, expected);
  // The dictation's state replaces what did not read.
  recognizer.reset();
  QVERIFY2(keptMeans(state), qPrintable(QString::fromLatin1(contents)));
}

QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_speech.moc"
