#include "core/pipeline/SpeechEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtEndian>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <qcoro/qcorosignal.h>

#include "core/platform/Identifiers.h"
#include "core/platform/Log.h"
#include "core/platform/MainQueue.h"

// ---- errors ----

SpeechEngineError::SpeechEngineError(Case c, QString payload, QString message)
    : LocalizedError(std::move(message)), case_(c), payload_(std::move(payload)) {}

SpeechEngineError SpeechEngineError::unsupportedLocale(const QString& identifier) {
  return SpeechEngineError(Case::unsupportedLocale, identifier,
                           QStringLiteral("Speech recognition is not available for locale ") + identifier +
                               QStringLiteral(" on this computer."));
}

SpeechEngineError SpeechEngineError::engineFailed(const QString& description) {
  return SpeechEngineError(Case::engineFailed, description, QStringLiteral("Audio engine failed: ") + description);
}

SpeechEngineError SpeechEngineError::noInputDevice() {
  return SpeechEngineError(Case::noInputDevice, {}, QStringLiteral("No audio input device is available."));
}

SpeechEngineError SpeechEngineError::noAudioFormat() {
  return SpeechEngineError(Case::noAudioFormat, {},
                           QStringLiteral("Could not negotiate a compatible audio format with the speech analyzer."));
}

// ---- the end of a run's results, awaited by stop() ----

class SpeechEngineRunEnd : public QObject {
  Q_OBJECT
 public:
  bool reached = false;
 Q_SIGNALS:
  void ended();
};

struct SpeechEngine::RunEnd {
  SpeechEngineRunEnd signal;
};

// ---- the WAV recording ----

namespace {
constexpr int kWavHeaderBytes = 44;
const AudioFormat kRecordingFormat{16000.0, 1, SampleFormat::int16};

QByteArray wavHeader(quint32 dataBytes) {
  QByteArray h(kWavHeaderBytes, '\0');
  char* p = h.data();
  auto put32 = [](char* at, quint32 v) { qToLittleEndian(v, at); };
  auto put16 = [](char* at, quint16 v) { qToLittleEndian(v, at); };
  const quint32 rate = 16000;
  const quint16 channels = 1, bits = 16, blockAlign = channels * bits / 8;
  memcpy(p, "RIFF", 4);
  put32(p + 4, 36 + dataBytes);
  memcpy(p + 8, "WAVEfmt ", 8);
  put32(p + 16, 16);
  put16(p + 20, 1);  // linear PCM
  put16(p + 22, channels);
  put32(p + 24, rate);
  put32(p + 28, rate * blockAlign);
  put16(p + 32, blockAlign);
  put16(p + 34, bits);
  memcpy(p + 36, "data", 4);
  put32(p + 40, dataBytes);
  return h;
}
}  // namespace

// One per recording: the file, open for writing, the converter that feeds it, and a thread
// of its own that writes. The capture thread converts each buffer and queues the samples;
// it never waits for the disk, which would stall the sound server's loop. The queue has no
// bound: a slow disk costs memory (32 kB per second of audio), never samples.
class SpeechEngine::RecordingWriter {
 public:
  static std::shared_ptr<RecordingWriter> make(const AudioFormat& inputFormat, AudioInput& audio, const QString& folder,
                                               std::function<void()> beforeWrite) {
    auto writer = std::shared_ptr<RecordingWriter>(new RecordingWriter);
    writer->url = QDir(folder).filePath(QStringLiteral("lorvane-") + Identifiers::makeUuid() + QStringLiteral(".wav"));
    writer->format = kRecordingFormat;
    auto file = std::make_unique<QFile>(writer->url);
    // The temporary folder is shared with every user of the computer: the recording is
    // created new (never through whatever may already stand at that name) and for the
    // user alone.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file->write(wavHeader(0)) != kWavHeaderBytes) {
      file.reset();
      QFile::remove(writer->url);
      return nullptr;
    }
    writer->converter = audio.makeConverter(inputFormat, writer->format);
    if (!writer->converter) {
      file.reset();
      QFile::remove(writer->url);
      return nullptr;
    }
    writer->file_ = std::move(file);
    writer->beforeWrite_ = std::move(beforeWrite);
    writer->thread_ = std::thread([raw = writer.get()] { raw->run(); });
    return writer;
  }

  ~RecordingWriter() { close(); }

  // Queues samples for the file; returns at once.
  void append(std::vector<qint16> samples) {
    if (samples.empty()) return;
    {
      std::lock_guard guard(lock_);
      if (closing_) return;
      queue_.push_back(std::move(samples));
    }
    wake_.notify_one();
  }

  // Waits until everything queued is written, completes the header with the sizes written
  // and closes the file.
  void close() {
    {
      std::lock_guard guard(lock_);
      if (closing_) return;
      closing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  QString url;
  std::unique_ptr<AudioConverter> converter;  // used by the capture thread, then drained by stop()
  AudioFormat format;

 private:
  RecordingWriter() = default;

  void run() {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) break;  // closing, and everything is written
      std::vector<qint16> samples = std::move(queue_.front());
      queue_.pop_front();
      guard.unlock();
      write(samples);
      guard.lock();
    }
    guard.unlock();
    const quint32 bytes = static_cast<quint32>(std::min<quint64>(dataBytes_, 0xFFFFFFFFull - 36));
    if (file_->seek(0)) file_->write(wavHeader(bytes));
    file_->close();
    file_.reset();
  }

  void write(const std::vector<qint16>& samples) {
    if (beforeWrite_) beforeWrite_();
    QByteArray bytes(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
    qToLittleEndian<qint16>(samples.data(), static_cast<qsizetype>(samples.size()), bytes.data());
    if (file_->write(bytes) == bytes.size()) dataBytes_ += static_cast<quint64>(bytes.size());
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::vector<qint16>> queue_;
  bool closing_ = false;
  std::thread thread_;
  // The writer thread's own from its start to its end.
  std::unique_ptr<QFile> file_;
  quint64 dataBytes_ = 0;
  std::function<void()> beforeWrite_;
};

// ---- the engine ----

struct SpeechEngine::PostGate {
  explicit PostGate(const QObject* context) : context_(context) {}
  // Queues fn on the main thread unless the engine is gone; the lock keeps the context alive
  // while the event is queued, since the destructor closes the gate before freeing it.
  void post(std::function<void()> fn) {
    std::lock_guard guard(mutex_);
    if (context_) MainQueue::post(context_, std::move(fn));
  }
  void close() {
    std::lock_guard guard(mutex_);
    context_ = nullptr;
  }

 private:
  std::mutex mutex_;
  const QObject* context_;
};

SpeechEngine::SpeechEngine(std::shared_ptr<AudioInput> audioInput, std::shared_ptr<SpeechRecognizer> recognizer,
                           QString temporaryFolder)
    : audioEngine_(std::move(audioInput)),
      recognizer_(std::move(recognizer)),
      temporaryFolder_(std::move(temporaryFolder)),
      context_(std::make_unique<QObject>()),
      gate_(std::make_shared<PostGate>(context_.get())) {}

SpeechEngine::~SpeechEngine() {
  gate_->close();
  if (isRunning_) audioEngine_->stop();
  // The session first: once it is gone, no handler of it runs or posts any more.
  session_.reset();
  if (recordingWriter_) recordingWriter_->close();
}

SpeechEngine::State SpeechEngine::state() const {
  if (isRunning_) return State::running;
  if (starting_) return State::starting;
  if (stopping_ > 0) return State::stopping;
  return State::idle;
}

QCoro::Task<void> SpeechEngine::installModel(QString locale) {
  if (recognizer_->assetStatus(locale) == SpeechRecognizer::AssetStatus::installed) co_return;
  if (onStatus) onStatus(QStringLiteral("Loading the on-device model for ") + locale + QStringLiteral("…"));
  co_await recognizer_->installAssets(locale);
  if (onStatus) onStatus(QStringLiteral("Model ready"));
}

QCoro::Task<void> SpeechEngine::start(QString locale) {
  if (isRunning_) co_return;
  // A second start during the first one's preparation would open the microphone twice.
  if (starting_) throw SpeechEngineError::engineFailed(QStringLiteral("Another start is still in progress."));
  starting_ = true;
  auto leaveStarting = qScopeGuard([this] { starting_ = false; });

  const AudioFormat inputFormat = audioEngine_->inputFormat();
  if (!inputFormat.isUsable()) throw SpeechEngineError::noInputDevice();

  // A locale without an on-device model still records when the recording is what the run is
  // for; without a recording it is refused, as it would hear nothing.
  const bool recognizes = onDeviceLocale(locale).has_value();
  if (!recognizes && !recordsAudio) throw SpeechEngineError::unsupportedLocale(locale);
  if (recognizes) co_await installModel(locale);

  session_.reset();
  converter_.reset();
  analyzerFormat_.reset();
  inputOpen_ = false;
  if (recognizes) {
    session_ = recognizer_->makeSession(locale);
    // Without a session there is nothing to feed or to hear from: fail before the microphone opens.
    if (!session_) {
      throw SpeechEngineError::engineFailed(
          QStringLiteral("The speech recognizer could not start a recognition session."));
    }
    analyzerFormat_ = recognizer_->audioFormat();
    if (!analyzerFormat_) throw SpeechEngineError::noAudioFormat();
    // No converter means no audio reaches the recogniser; the run goes on all the same.
    converter_ = std::shared_ptr<AudioConverter>(audioEngine_->makeConverter(inputFormat, *analyzerFormat_));

    QStringList context;
    for (const QString& entry : contextualStrings) {
      const QString trimmed = entry.trimmed();
      if (!trimmed.isEmpty()) context << trimmed;
    }
    if (!context.isEmpty()) session_->setContextualStrings(context);  // a refusal only loses the hint
    inputOpen_ = true;
  }
  runEnd_ = std::make_shared<RunEnd>();

  if (recordsAudio) {
    discardRecording();
    recordingWriter_ = RecordingWriter::make(inputFormat, *audioEngine_, temporaryFolder_, beforeRecordingWrite_);
    // A run without words that cannot record either would listen for nothing.
    if (!recognizes && !recordingWriter_)
      throw SpeechEngineError::engineFailed(QStringLiteral("The recording could not be created."));
  }

  // The tap works only on what it captures here; it reads no field of the engine.
  auto levelCallback = onAudioLevel;
  auto writer = recordingWriter_;
  auto converter = converter_;
  RecognitionSession* session = session_.get();
  auto firstBuffer = std::make_shared<std::atomic<bool>>(true);
  const AudioFormat target = analyzerFormat_.value_or(AudioFormat{});
  auto tap = [levelCallback, writer, converter, target, session, firstBuffer](const AudioBuffer& buffer) {
    if (levelCallback) levelCallback(level(buffer));
    if (writer) {
      if (auto converted = convert(buffer, *writer->converter, writer->format)) writer->append(std::move(*converted));
    }
    if (converter && session) {
      if (auto converted = convert(buffer, *converter, target)) {
        session->feed(std::move(*converted));
        if (firstBuffer->load(std::memory_order_relaxed) && firstBuffer->exchange(false))
          qCDebug(lcTiming, "first audio buffer to the recognizer");
      }
    }
  };

  QString failure;
  if (!audioEngine_->start(inputFormat, 1024, tap, &failure)) {
    discardRecording();
    throw SpeechEngineError::engineFailed(failure);
  }

  if (session_) startSession();
  isRunning_ = true;
}

std::optional<QString> SpeechEngine::onDeviceLocale(const QString& locale) const {
  return recognizer_ ? recognizer_->supportedLocale(locale) : std::nullopt;
}

void SpeechEngine::startSession() {
  // Results travel to the main thread in the order the recogniser gave them; the end of the
  // run comes after the last of them. All of it is dropped once the engine is gone.
  std::shared_ptr<PostGate> gate = gate_;
  std::weak_ptr<RunEnd> runEnd = runEnd_;
  RecognitionSession::Handlers handlers;
  handlers.result = [this, gate](const RecognitionSession::Result& result) {
    gate->post([this, result] {
      if (onResult) onResult(result.text, result.isFinal);
    });
  };
  handlers.failed = [this, gate](const QString& description) {
    gate->post([this, description] {
      if (onError) onError(LocalizedError(description));
    });
  };
  handlers.ended = [gate, runEnd] {
    gate->post([runEnd] {
      if (auto end = runEnd.lock()) {
        end->signal.reached = true;
        Q_EMIT end->signal.ended();
      }
    });
  };
  session_->start(std::move(handlers));
}

QCoro::Task<std::optional<QString>> SpeechEngine::stop() {
  if (!isRunning_) co_return std::nullopt;
  isRunning_ = false;
  ++stopping_;
  auto leaveStopping = qScopeGuard([this] { --stopping_; });

  {
    QElapsedTimer stopping;
    stopping.start();
    audioEngine_->stop();
    qCDebug(lcTiming, "audio stop: %.1f ms", double(stopping.nsecsElapsed()) / 1e6);
  }
  // What the converters still hold back is sound from before the stop: it goes to the
  // recogniser and the file too, now that the tap is gone.
  if (converter_ && session_ && inputOpen_ && analyzerFormat_) {
    std::vector<qint16> tail = drain(*converter_, analyzerFormat_->channels);
    if (!tail.empty()) session_->feed(std::move(tail));
  }
  if (recordingWriter_) {
    recordingWriter_->append(drain(*recordingWriter_->converter, recordingWriter_->format.channels));
  }
  // This run's session and end are this stop's own: a start made while it waits
  // installs its own.
  std::unique_ptr<RecognitionSession> session = std::move(session_);
  std::shared_ptr<RunEnd> runEnd = std::move(runEnd_);
  if (inputOpen_ && session) session->finishInput();
  inputOpen_ = false;
  converter_.reset();
  const std::optional<QString> recording = finishRecording();

  if (session && runEnd && !runEnd->signal.reached) co_await qCoro(&runEnd->signal, &SpeechEngineRunEnd::ended);
  session.reset();
  co_return recording;
}

void SpeechEngine::discardRecording() {
  if (!recordingWriter_) return;
  auto writer = std::move(recordingWriter_);
  writer->close();
  QFile::remove(writer->url);
}

bool SpeechEngine::keepsRecordingOfSize(std::optional<qint64> bytes) {
  // The header alone is 44 bytes: a recording needs at least one byte of audio after it.
  return bytes && *bytes >= kWavHeaderBytes + 1;
}

std::optional<QString> SpeechEngine::finishRecording() {
  if (!recordingWriter_) return std::nullopt;
  auto writer = std::move(recordingWriter_);
  writer->close();
  const QFileInfo info(writer->url);
  const std::optional<qint64> size = info.exists() ? std::optional<qint64>(info.size()) : std::nullopt;
  if (keepsRecordingOfSize(size)) return writer->url;
  QFile::remove(writer->url);
  return std::nullopt;
}

std::vector<qint16> SpeechEngine::drain(AudioConverter& converter, int channels) {
  constexpr int kChunk = 1024;
  std::vector<qint16> out;
  std::vector<qint16> chunk(static_cast<size_t>(kChunk) * static_cast<size_t>(std::max(1, channels)));
  for (int round = 0; round < 64; ++round) {  // a filter holds a few blocks at most
    const int frames = converter.drain(chunk.data(), kChunk);
    if (frames <= 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(frames) * std::max(1, channels));
  }
  return out;
}

float SpeechEngine::level(const AudioBuffer& buffer) {
  const int n = buffer.frames;
  if (n <= 0) return 0.0f;
  const int stride = std::max(1, buffer.format.channels);
  float sum = 0.0f;
  if (const float* samples = buffer.floatSamples()) {
    for (int i = 0; i < n; ++i) sum += samples[i * stride] * samples[i * stride];
  } else if (const qint16* ints = buffer.int16Samples()) {
    for (int i = 0; i < n; ++i) {
      const float s = static_cast<float>(ints[i * stride]) / 32768.0f;
      sum += s * s;
    }
  } else {
    return 0.0f;
  }
  float rms = std::sqrt(sum / static_cast<float>(n));
  if (!(rms > 1e-7f)) rms = 1e-7f;
  const float value = (20.0f * std::log10(rms) + 60.0f) / 60.0f;
  if (value > 1.0f) return 1.0f;
  if (value < 0.0f) return 0.0f;
  return value;
}

int SpeechEngine::conversionCapacity(double sourceRate, double targetRate, int frames) {
  const double ratio = targetRate / sourceRate;
  return static_cast<int>(std::floor(ratio * frames)) + 64;
}

std::optional<std::vector<qint16>> SpeechEngine::convert(const AudioBuffer& buffer, AudioConverter& converter,
                                                         const AudioFormat& target) {
  if (!(buffer.format.sampleRate > 0) || target.channels <= 0) return std::nullopt;
  const int capacity = conversionCapacity(buffer.format.sampleRate, target.sampleRate, buffer.frames);
  if (capacity <= 0) return std::nullopt;
  std::vector<qint16> out(static_cast<size_t>(capacity) * static_cast<size_t>(target.channels));
  const int frames = converter.convert(buffer, out.data(), capacity);
  if (frames <= 0) return std::nullopt;
  out.resize(static_cast<size_t>(std::min(frames, capacity)) * static_cast<size_t>(target.channels));
  return out;
}

#include "SpeechEngine.moc"
