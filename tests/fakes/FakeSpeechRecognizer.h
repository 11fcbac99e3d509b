#pragma once
// An in-memory recogniser. Each session runs on a thread of its own like a real decoder: it
// reports a volatile result "heard N" (N = samples so far) for every chunk it is fed, and at
// the end of input, after a short pause, the final results the test scripted. It can fail
// once after a given number of samples. Model preparation can be held at a gate so that a
// start stays suspended.
#include <QObject>
#include <QString>
#include <QMap>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <qcoro/qcorosignal.h>

#include "core/platform/LocalizedError.h"
#include "core/platform/SpeechRecognizer.h"

class FakeGate : public QObject {
  Q_OBJECT
 public:
  bool isOpen = false;
  void open() {
    isOpen = true;
    Q_EMIT opened();
  }
 Q_SIGNALS:
  void opened();
};

struct FakeRecognizerLog {
  std::mutex lock;
  QStringList contextualStrings;
  bool contextSet = false;
  qint64 samples = 0;
  std::vector<std::thread::id> handlerThreads;
  int sessions = 0;
  std::atomic<int> endsReported{0};  // after the session's ended handler returned
};

class FakeRecognitionSession final : public RecognitionSession {
 public:
  FakeRecognitionSession(std::vector<Result> finals, qint64 failAfter, std::shared_ptr<FakeRecognizerLog> log)
      : finals_(std::move(finals)), failAfter_(failAfter), log_(std::move(log)) {
    thread_ = std::thread([this] { run(); });
  }
  ~FakeRecognitionSession() override {
    {
      std::lock_guard guard(lock_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  bool setContextualStrings(const QStringList& strings) override {
    std::lock_guard guard(log_->lock);
    log_->contextualStrings = strings;
    log_->contextSet = true;
    return false;  // like a recogniser that cannot use them
  }
  void start(Handlers handlers) override {
    std::lock_guard guard(lock_);
    handlers_ = std::move(handlers);
    started_ = true;
    wake_.notify_all();
  }
  void feed(std::vector<qint16> samples) override {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(samples));
    wake_.notify_all();
  }
  void finishInput() override {
    std::lock_guard guard(lock_);
    finished_ = true;
    wake_.notify_all();
  }

 private:
  void note() {
    std::lock_guard guard(log_->lock);
    log_->handlerThreads.push_back(std::this_thread::get_id());
  }
  void run() {
    qint64 heard = 0;
    bool failed = false;
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return quit_ || (started_ && (!queue_.empty() || finished_)); });
      if (quit_) return;
      while (!queue_.empty()) {
        auto chunk = std::move(queue_.front());
        queue_.pop_front();
        heard += static_cast<qint64>(chunk.size());
        {
          std::lock_guard logGuard(log_->lock);
          log_->samples += static_cast<qint64>(chunk.size());
        }
        if (failed) continue;
        if (failAfter_ >= 0 && heard >= failAfter_) {
          failed = true;
          note();
          handlers_.failed(QStringLiteral("The decoder stopped."));
          continue;
        }
        note();
        handlers_.result({QStringLiteral("heard %1").arg(heard), false});
      }
      if (finished_) {
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the last words take a moment
        guard.lock();
        if (!failed) {
          for (const auto& r : finals_) {
            note();
            handlers_.result(r);
          }
        }
        note();
        handlers_.ended();
        ++log_->endsReported;
        wake_.wait(guard, [this] { return quit_; });
        return;
      }
    }
  }

  std::vector<Result> finals_;
  qint64 failAfter_;
  std::shared_ptr<FakeRecognizerLog> log_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::vector<qint16>> queue_;
  Handlers handlers_;
  bool started_ = false, finished_ = false, quit_ = false;
  std::thread thread_;
};

class FakeSpeechRecognizer final : public SpeechRecognizer {
 public:
  QStringList locales{QStringLiteral("en-US")};
  // Locales another one's model serves: en-GB → en-US, say.
  QMap<QString, QString> servedBy;
  AssetStatus status = AssetStatus::installed;
  bool installGivesRequest = true;
  std::optional<QString> installError;
  FakeGate* installGate = nullptr;  // while set and closed, installAssets waits for it
  std::optional<AudioFormat> format = AudioFormat{16000.0, 1, SampleFormat::int16};
  std::vector<RecognitionSession::Result> finals{{QStringLiteral("Hello"), true}, {QStringLiteral(" world"), true}};
  qint64 failAfterSamples = -1;
  bool refusesSessions = false;  // makeSession gives none
  std::shared_ptr<FakeRecognizerLog> log = std::make_shared<FakeRecognizerLog>();
  int localeQueries = 0;
  int installs = 0;

  std::optional<QString> supportedLocale(const QString& locale) override {
    ++localeQueries;
    if (locales.contains(locale)) return locale;
    if (servedBy.contains(locale)) return servedBy.value(locale);
    return std::nullopt;
  }
  AssetStatus assetStatus(const QString&) override { return status; }
  QCoro::Task<bool> installAssets(const QString&) override {
    ++installs;
    if (installGate && !installGate->isOpen) co_await qCoro(installGate, &FakeGate::opened);
    if (installError) throw LocalizedError(*installError);
    if (installGivesRequest) status = AssetStatus::installed;
    co_return installGivesRequest;
  }
  std::optional<AudioFormat> audioFormat() override { return format; }
  std::unique_ptr<RecognitionSession> makeSession(const QString&) override {
    if (refusesSessions) return nullptr;
    {
      std::lock_guard guard(log->lock);
      ++log->sessions;
    }
    return std::make_unique<FakeRecognitionSession>(finals, failAfterSamples, log);
  }
};
