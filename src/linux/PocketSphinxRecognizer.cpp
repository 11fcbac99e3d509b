#include "linux/PocketSphinxRecognizer.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cmath>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>

#include "core/platform/LocalizedError.h"
#include "core/platform/Log.h"
#include "core/platform/PrivateFiles.h"
#include "linux/PocketSphinxText.h"

namespace {
const QString kLocale = QStringLiteral("en-US");
// The decoder takes audio in blocks of this many samples (32 ms). The end of a dictation
// waits for the block under way, so the blocks are small; the voice-activity detector is
// asked after each, which cuts utterances a little more finely than a larger block would.
constexpr size_t kBlock = 512;
// A partial hypothesis is read at most once per this many samples (100 ms).
constexpr qint64 kPartialEvery = 1600;

// The normalisation state file: the decoder's cepstral means on one line, separated by commas
// (the form of the model's -cmninit). Anything else, or a count that is not the decoder's,
// reads as no state.
std::optional<std::vector<mfcc_t>> readMeans(const QString& path, int count) {
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QList<QByteArray> fields = file.read(4096).trimmed().split(',');
  if (fields.size() != count) return std::nullopt;
  std::vector<mfcc_t> means;
  for (const QByteArray& field : fields) {
    bool ok = false;
    const double value = field.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    means.push_back(static_cast<mfcc_t>(value));
  }
  return means;
}

bool writeMeans(const QString& path, const std::vector<mfcc_t>& means) {
  if (!PrivateFiles::ensureFolderOf(path)) return false;
  QByteArray line;
  for (size_t i = 0; i < means.size(); ++i) {
    if (i > 0) line += ',';
    line += QByteArray::number(static_cast<double>(means[i]), 'g', 9);
  }
  line += '\n';
  return PrivateFiles::writeFile(path, line);
}
}  // namespace

// ---- the worker and its decoder ----

struct SessionCore;

struct PocketSphinxRecognizer::Worker {
  enum class Kind { begin, audio, finish, load };
  struct Job {
    Kind kind;
    std::shared_ptr<SessionCore> session;
    std::vector<qint16> samples;
    std::chrono::steady_clock::time_point posted = std::chrono::steady_clock::now();
  };

  Worker(QString modelDirectory, QString stateFile, QStringList decoderArguments)
      : directory(std::move(modelDirectory)), statePath(std::move(stateFile)), arguments(std::move(decoderArguments)) {
    thread = std::thread([this] { run(); });
  }
  ~Worker() {
    {
      std::lock_guard guard(lock);
      quit = true;
    }
    wake.notify_all();
    thread.join();
    if (decoder) ps_free(decoder);
  }

  void post(Job job) {
    {
      std::lock_guard guard(lock);
      jobs.push_back(std::move(job));
    }
    wake.notify_all();
  }

  bool ensureDecoder();
  std::vector<mfcc_t> means() const;
  void keepMeans();
  void run();
  void handle(Job& job);

  QString directory;
  QString statePath;
  QStringList arguments;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Job> jobs;
  bool quit = false;
  std::thread thread;

  // Worker-thread state.
  ps_decoder_t* decoder = nullptr;
  bool loadFailed = false;
  std::shared_ptr<SessionCore> current;  // the session whose utterance the decoder holds
  std::vector<mfcc_t> keptMeans;          // as the state file has them
  // Model loading requested from outside.
  std::mutex loadLock;
  std::condition_variable loaded;
  int loadsDone = 0;
};

// What a session shares with the worker. A handler is never called once the session was
// closed, and no lock is held while one runs (it posts to the main thread): a call counts
// itself in under `handlerLock`, and closing waits until the calls under way are over.
struct SessionCore {
  std::mutex handlerLock;
  std::condition_variable handlersIdle;
  bool closed = false;
  int callsUnderWay = 0;
  RecognitionSession::Handlers handlers;  // set once, before the worker hears of the session

  // Worker-thread state of the session.
  bool failed = false;
  bool inUtterance = false;
  bool speechSeen = false;
  int finals = 0;
  QString lastPartial;
  qint64 sinceLastPartial = 0;
  std::vector<qint16> block;

  template <typename Call>
  void callHandlers(Call&& call) {
    {
      std::lock_guard guard(handlerLock);
      if (closed) return;
      ++callsUnderWay;
    }
    call(handlers);
    {
      std::lock_guard guard(handlerLock);
      --callsUnderWay;
    }
    handlersIdle.notify_all();
  }
  // From here on no handler runs. Called on a thread other than the worker's.
  void close() {
    std::unique_lock guard(handlerLock);
    closed = true;
    handlersIdle.wait(guard, [this] { return callsUnderWay == 0; });
  }
  void result(const QString& text, bool isFinal) {
    callHandlers([&](const RecognitionSession::Handlers& h) {
      if (h.result) h.result({text, isFinal});
    });
  }
  void fail(const QString& description) {
    failed = true;
    callHandlers([&](const RecognitionSession::Handlers& h) {
      if (h.failed) h.failed(description);
    });
  }
  void ended() {
    callHandlers([](const RecognitionSession::Handlers& h) {
      if (h.ended) h.ended();
    });
  }
  bool isClosed() {
    std::lock_guard guard(handlerLock);
    return closed;
  }
  // Finals after the first start with a space, so that joining them reads right.
  QString joined(const char* hyp) const {
    const QString text = PocketSphinxText::withCapitalPronoun(QString::fromUtf8(hyp).trimmed());
    return finals > 0 ? QStringLiteral(" ") + text : text;
  }
};

bool PocketSphinxRecognizer::Worker::ensureDecoder() {
  if (decoder) return true;
  if (loadFailed) return false;
  const QByteArray hmm = (directory + QStringLiteral("/en-us")).toUtf8();
  const QByteArray lm = (directory + QStringLiteral("/en-us.lm.bin")).toUtf8();
  const QByteArray dict = (directory + QStringLiteral("/cmudict-en-us.dict")).toUtf8();
  std::vector<QByteArray> storage = {"-hmm", hmm, "-lm", lm, "-dict", dict, "-logfn", "/dev/null"};
  for (const QString& argument : arguments) storage.push_back(argument.toUtf8());
  std::vector<char*> argv;
  for (QByteArray& argument : storage) argv.push_back(argument.data());
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE);
  if (config) {
    decoder = ps_init(config);
    cmd_ln_free_r(config);  // the decoder keeps its own reference
  }
  if (!decoder) {
    loadFailed = true;
    qCWarning(lcSpeech) << "the PocketSphinx model could not be loaded from" << directory;
    return false;
  }
  qCInfo(lcSpeech) << "PocketSphinx model loaded";
  const int count = ps_get_feat(decoder)->cmn_struct->veclen;
  if (auto kept = readMeans(statePath, count)) {
    cmn_live_set(ps_get_feat(decoder)->cmn_struct, kept->data());
    keptMeans = std::move(*kept);
  }
  return true;
}

std::vector<mfcc_t> PocketSphinxRecognizer::Worker::means() const {
  cmn_t* cmn = ps_get_feat(decoder)->cmn_struct;
  std::vector<mfcc_t> values(static_cast<size_t>(cmn->veclen));
  cmn_live_get(cmn, values.data());
  return values;
}

// Between utterances only: the means change at the end of each.
void PocketSphinxRecognizer::Worker::keepMeans() {
  if (statePath.isEmpty() || !decoder) return;
  std::vector<mfcc_t> now = means();
  if (now == keptMeans) return;
  if (writeMeans(statePath, now)) keptMeans = std::move(now);
  else qCWarning(lcSpeech) << "the speech recognizer's state could not be kept";
}

void PocketSphinxRecognizer::Worker::run() {
  std::unique_lock guard(lock);
  for (;;) {
    wake.wait(guard, [this] { return quit || !jobs.empty(); });
    if (quit) break;
    Job job = std::move(jobs.front());
    jobs.pop_front();
    guard.unlock();
    handle(job);
    guard.lock();
  }
  guard.unlock();
  if (decoder && current && current->inUtterance) ps_end_utt(decoder);
}

void PocketSphinxRecognizer::Worker::handle(Job& job) {
  if (job.kind == Kind::load) {
    ensureDecoder();
    {
      std::lock_guard guard(loadLock);
      ++loadsDone;
    }
    loaded.notify_all();
    return;
  }
  SessionCore& s = *job.session;
  auto endUtterance = [&](bool final) {
    if (!s.inUtterance) return;
    ps_end_utt(decoder);
    s.inUtterance = false;
    const char* hyp = final ? ps_get_hyp(decoder, nullptr) : nullptr;
    if (hyp && *hyp && !s.failed) {
      s.result(s.joined(hyp), true);
      ++s.finals;
    }
    s.lastPartial.clear();
  };
  auto startUtterance = [&] {
    if (ps_start_utt(decoder) < 0) {
      s.fail(QStringLiteral("The speech recognizer could not start an utterance."));
      return;
    }
    s.inUtterance = true;
    s.speechSeen = false;
    s.sinceLastPartial = 0;
  };
  auto process = [&](const qint16* samples, size_t count) {
    if (ps_process_raw(decoder, samples, count, FALSE, FALSE) < 0) {
      s.fail(QStringLiteral("The speech recognizer could not decode the audio."));
      return;
    }
    const bool inSpeech = ps_get_in_speech(decoder);
    if (inSpeech) s.speechSeen = true;
    if (!inSpeech && s.speechSeen) {  // the utterance is over
      endUtterance(true);
      startUtterance();
      return;
    }
    s.sinceLastPartial += static_cast<qint64>(count);
    if (s.speechSeen && s.sinceLastPartial >= kPartialEvery) {
      s.sinceLastPartial = 0;
      const char* hyp = ps_get_hyp(decoder, nullptr);
      const QString text = hyp ? s.joined(hyp) : QString();
      if (!text.trimmed().isEmpty() && text != s.lastPartial) {
        s.lastPartial = text;
        s.result(text, false);
      }
    }
  };

  switch (job.kind) {
    case Kind::begin:
      if (current && current->inUtterance && decoder) {
        ps_end_utt(decoder);  // a session that went away mid-utterance
        current->inUtterance = false;
      }
      current = job.session;
      if (!ensureDecoder()) {
        s.fail(QStringLiteral("The speech model could not be loaded."));
        return;
      }
      startUtterance();
      return;
    case Kind::audio:
      if (s.failed || !decoder || s.isClosed() || current != job.session) return;
      s.block.insert(s.block.end(), job.samples.begin(), job.samples.end());
      {
        size_t at = 0;
        while (s.block.size() - at >= kBlock && !s.failed) {
          process(s.block.data() + at, kBlock);
          at += kBlock;
        }
        s.block.erase(s.block.begin(), s.block.begin() + static_cast<std::ptrdiff_t>(at));
      }
      return;
    case Kind::finish:
      if (!s.failed && decoder && current == job.session) {
        using Clock = std::chrono::steady_clock;
        const auto began = Clock::now();
        if (!s.block.empty()) process(s.block.data(), s.block.size());
        s.block.clear();
        const auto processed = Clock::now();
        // The last utterance gives its words only when speech was heard in it.
        endUtterance(s.speechSeen);
        auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        qCDebug(lcTiming, "recognizer finish: queued %.1f ms, last block %.1f ms, end of utterance %.1f ms",
                ms(began - job.posted), ms(processed - began), ms(Clock::now() - processed));
      }
      if (current == job.session) current.reset();
      s.ended();
      // After the results: the caller waits for those, not for the disk.
      if (decoder && !current) keepMeans();
      return;
    case Kind::load: return;
  }
}

// ---- sessions ----

namespace {
class PocketSphinxSession final : public RecognitionSession {
 public:
  explicit PocketSphinxSession(std::shared_ptr<PocketSphinxRecognizer::Worker> worker)
      : worker_(std::move(worker)), core_(std::make_shared<SessionCore>()) {}

  ~PocketSphinxSession() override { core_->close(); }

  // The model has no way to take them without rebuilding its language model: accepted,
  // and not used.
  bool setContextualStrings(const QStringList&) override { return true; }

  void start(Handlers handlers) override {
    std::vector<std::vector<qint16>> early;
    bool finished = false;
    {
      std::lock_guard guard(lock_);
      if (started_) return;
      {
        std::lock_guard handlerGuard(core_->handlerLock);
        core_->handlers = std::move(handlers);
      }
      started_ = true;
      early.swap(early_);
      finished = finished_;
      // Under the lock, so that no feed() overtakes the input that came before the start.
      worker_->post({PocketSphinxRecognizer::Worker::Kind::begin, core_, {}});
      for (auto& chunk : early) worker_->post({PocketSphinxRecognizer::Worker::Kind::audio, core_, std::move(chunk)});
      if (finished) worker_->post({PocketSphinxRecognizer::Worker::Kind::finish, core_, {}});
    }
  }

  void feed(std::vector<qint16> samples) override {
    std::lock_guard guard(lock_);
    if (finished_) return;
    if (!started_) {
      early_.push_back(std::move(samples));
      return;
    }
    worker_->post({PocketSphinxRecognizer::Worker::Kind::audio, core_, std::move(samples)});
  }

  void finishInput() override {
    std::lock_guard guard(lock_);
    if (finished_) return;
    finished_ = true;
    if (started_) worker_->post({PocketSphinxRecognizer::Worker::Kind::finish, core_, {}});
  }

 private:
  std::shared_ptr<PocketSphinxRecognizer::Worker> worker_;
  std::shared_ptr<SessionCore> core_;
  std::mutex lock_;
  bool started_ = false;
  bool finished_ = false;
  std::vector<std::vector<qint16>> early_;
};
}  // namespace

// ---- the recogniser ----

PocketSphinxRecognizer::PocketSphinxRecognizer(QString modelDirectory, QString stateFile, QStringList decoderArguments)
    : modelDirectory_(modelDirectory.isEmpty() ? defaultModelDirectory() : std::move(modelDirectory)),
      worker_(std::make_shared<Worker>(modelDirectory_, std::move(stateFile), std::move(decoderArguments))) {}

QStringList PocketSphinxRecognizer::appDecoderArguments() {
  return {QStringLiteral("-fwdflat"), QStringLiteral("no"), QStringLiteral("-beam"), QStringLiteral("1e-60"),
          QStringLiteral("-pbeam"), QStringLiteral("1e-60")};
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

QString PocketSphinxRecognizer::defaultModelDirectory() { return QStringLiteral(POCKETSPHINX_MODEL_DIR); }

std::optional<QString> PocketSphinxRecognizer::supportedLocale(const QString& locale) {
  QString normalized = locale;
  normalized.replace(QLatin1Char('_'), QLatin1Char('-'));
  // The US-English model serves the other English locales too: the same language, spoken
  // with another accent.
  for (const char* served : {"en-US", "en-GB", "en-IN"}) {
    if (normalized.compare(QLatin1String(served), Qt::CaseInsensitive) == 0) return kLocale;
  }
  return std::nullopt;
}

bool PocketSphinxRecognizer::modelFilesPresent() const {
  return QFileInfo(modelDirectory_ + QStringLiteral("/en-us/mdef")).isFile() &&
         QFileInfo(modelDirectory_ + QStringLiteral("/en-us.lm.bin")).isFile() &&
         QFileInfo(modelDirectory_ + QStringLiteral("/cmudict-en-us.dict")).isFile();
}

SpeechRecognizer::AssetStatus PocketSphinxRecognizer::assetStatus(const QString& locale) {
  if (!supportedLocale(locale)) return AssetStatus::unsupported;
  return modelFilesPresent() ? AssetStatus::installed : AssetStatus::supported;
}

QCoro::Task<bool> PocketSphinxRecognizer::installAssets(const QString& locale) {
  if (!supportedLocale(locale)) co_return false;
  if (modelFilesPresent()) co_return true;
  // The model comes with the distribution's package; the app cannot install it itself.
  throw LocalizedError(QStringLiteral(
      "The US-English speech model is not installed. Install the package pocketsphinx-en-us, then try again."));
}

std::optional<AudioFormat> PocketSphinxRecognizer::audioFormat() {
  return AudioFormat{16000.0, 1, SampleFormat::int16};
}

std::unique_ptr<RecognitionSession> PocketSphinxRecognizer::makeSession(const QString&) {
  return std::make_unique<PocketSphinxSession>(worker_);
}

bool PocketSphinxRecognizer::loadModel() {
  int before = 0;
  {
    std::lock_guard guard(worker_->loadLock);
    before = worker_->loadsDone;
  }
  worker_->post({Worker::Kind::load, nullptr, {}});
  std::unique_lock guard(worker_->loadLock);
  worker_->loaded.wait(guard, [&] { return worker_->loadsDone > before; });
  return !worker_->loadFailed;
}
