#pragma once
// The AI requests: OpenAI-compatible chat completions and audio transcription over HTTP,
// the on-device model, and the operations built on them (polish, generate, connection
// test) with their prompts and the clean-up of answers.
//
// The asynchronous functions are QCoro tasks that run on the thread that owns the two
// HTTP sessions (the main thread, where the model awaits them): the network work itself is
// asynchronous, so that thread is never blocked. Each call sends exactly one request; nothing
// is retried, cached or remembered between calls.
//
// Failures are thrown: ServiceError for everything this code decides, TransportError for a
// failure of the HTTP stack itself (offline, refused, timed out, aborted).
#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/pipeline/AIProvider.h"
#include "core/pipeline/ContextProfile.h"
#include "core/platform/LanguageModel.h"
#include "core/platform/Platform.h"

class QNetworkAccessManager;
class Scheduler;
class SystemAccount;

namespace AIService {

// What every AI call is made with; built by the model for the current provider.
struct Configuration {
  AIProvider provider = AIProvider::apple;
  QString endpoint;  // base URL as configured
  QString model;     // chat model
  QString apiKey;    // possibly empty: local endpoints need none
};

class ServiceError : public std::exception {
 public:
  enum class Kind {
    http,
    appleIntelligenceUnavailable,
    appleIntelligence,
    notConfigured,
    invalidEndpoint,
    emptyResponse,
    malformedResponse,
    audioUnavailable,
    // An API key would have gone in clear text to a remote host over plain HTTP.
    insecureEndpoint,
  };

  static ServiceError http(int status, const QString& message) { return ServiceError(Kind::http, status, message); }
  static ServiceError appleIntelligenceUnavailable(const QString& text) {
    return ServiceError(Kind::appleIntelligenceUnavailable, 0, text);
  }
  static ServiceError appleIntelligence(const QString& text) { return ServiceError(Kind::appleIntelligence, 0, text); }
  static ServiceError of(Kind kind) { return ServiceError(kind, 0, QString()); }

  Kind kind() const { return kind_; }
  int status() const { return status_; }
  QString payload() const { return payload_; }
  // The user-visible message.
  QString errorDescription() const;
  const char* what() const noexcept override { return what_.constData(); }

 private:
  ServiceError(Kind kind, int status, const QString& payload);
  Kind kind_;
  int status_;
  QString payload_;
  QByteArray what_;
};

// A failure of the HTTP stack, passed on as it came; its description is what to show.
class TransportError : public std::exception {
 public:
  TransportError(QNetworkReply::NetworkError code, const QString& description)
      : code_(code), description_(description), what_(description.toUtf8()) {}
  QNetworkReply::NetworkError code() const { return code_; }
  QString description() const { return description_; }
  const char* what() const noexcept override { return what_.constData(); }

 private:
  QNetworkReply::NetworkError code_;
  QString description_;
  QByteArray what_;
};

// ---- HTTP sessions ---------------------------------------------------------------------

enum class Session { chat, transcription };
// requestMs: the longest wait for the next bytes; resourceMs: the longest a whole request
// may take. Chat: 45 s and 60 s; transcription: 120 s and 180 s.
struct SessionTimeouts {
  int requestMs = 0;
  int resourceMs = 0;
};

// The app's two HTTP sessions with their time-outs, and the clock the time-outs run on.
// Built, used and destroyed on the main thread; the app owns one.
class Sessions : public QObject {
  Q_OBJECT

 public:
  explicit Sessions(std::shared_ptr<Scheduler> scheduler);
  // No disk cache, cookies in memory only, no stored credentials.
  QNetworkAccessManager& manager(Session session);
  SessionTimeouts timeouts(Session session) const;
  // For tests that need a time-out without waiting a minute.
  void setTimeouts(Session session, SessionTimeouts timeouts);
  Scheduler& scheduler() const { return *scheduler_; }
  // The largest answer body that is read. A larger one (as announced, or as its bytes come
  // in) is aborted and refused as an answer that does not decode: a chat or transcription
  // answer is a few kilobytes, and a body read whole would be held in memory.
  static constexpr qint64 defaultMaximumAnswerBytes = 16 * 1024 * 1024;
  qint64 maximumAnswerBytes() const { return maximumAnswerBytes_; }
  // For tests that go over the bound without sending megabytes.
  void setMaximumAnswerBytes(qint64 bytes) { maximumAnswerBytes_ = bytes; }

 private:
  std::shared_ptr<Scheduler> scheduler_;
  QNetworkAccessManager* chat_;
  QNetworkAccessManager* transcription_;
  SessionTimeouts chatTimeouts_{45'000, 60'000};
  SessionTimeouts transcriptionTimeouts_{120'000, 180'000};
  qint64 maximumAnswerBytes_ = defaultMaximumAnswerBytes;
};

// What the calls use besides their configuration: the platform services the on-device path
// and generate read at the time of each call, and the HTTP sessions (whose scheduler is
// also the clock of the on-device path).
struct Services {
  std::shared_ptr<LanguageModel> languageModel;
  std::shared_ptr<SystemAccount> systemAccount;
  std::shared_ptr<Sessions> sessions;
  static Services from(const Platform& platform, std::shared_ptr<Sessions> sessions) {
    return Services{platform.languageModel, platform.systemAccount, std::move(sessions)};
  }
};

// ---- Endpoints ---------------------------------------------------------------------------

std::optional<QUrl> chatURL(const QString& endpoint);           // ends in "/chat/completions"
std::optional<QUrl> transcriptionURL(const QString& endpoint);  // ends in "/audio/transcriptions"
// The provider's error text from a response body; empty when nothing usable was found.
QString errorMessage(const QByteArray& body);
// The endpoint's host is this computer (localhost, 127.0.0.1, ::1) or a ".local" name.
bool isLocalEndpoint(const QString& endpoint);

// ---- Requests ----------------------------------------------------------------------------

// A request ready to send, built by the same code the two calls use.
struct PreparedRequest {
  QNetworkRequest request;
  QByteArray body;
  QString model;  // trimmed
  int timeoutMs = 0;
};
// Checks endpoint, model and the key's transport; throws the first that fails.
PreparedRequest prepareChat(const QString& system, const QString& user, const Configuration& configuration,
                            int maxTokens);
// Checks provider, endpoint, model, the key's transport and the audio file.
PreparedRequest prepareTranscription(const QString& audioPath, const QString& model,
                                     const std::optional<QString>& prompt, const std::optional<QString>& language,
                                     const Configuration& configuration, const QString& boundary);
// "Lorvane-" and a new upper-case UUID.
QString makeBoundary();
QByteArray multipartBody(const QString& boundary, const QString& model, const std::optional<QString>& prompt,
                         const std::optional<QString>& language, const QByteArray& audio);

// The trimmed content of the first choice.
QCoro::Task<QString> completeHTTP(QString system, QString user, Configuration configuration, int maxTokens,
                                  Services services);
// The trimmed transcript of the recording at audioPath (a local file; only read here).
QCoro::Task<QString> transcribe(QString audioPath, QString model, std::optional<QString> prompt,
                                std::optional<QString> language, Configuration configuration, Services services);

// ---- Operations and prompts --------------------------------------------------------------

inline constexpr int answerTokens = 1600;
inline constexpr int testTokens = 512;
inline constexpr double temperature = 0.2;

const QString& polishPrompt();
const QString& generatePromptStart();
const QString& generatePromptEnd();
const QString& testSystemPrompt();
const QString& testUserMessage();
const QStringList& wrapperTags();

// The system prompt and user message of each operation, as sent.
struct Prompt {
  QString system;
  QString user;
  int maxTokens = 0;
};
Prompt polishRequest(const QString& transcript, ContextProfile profile);
Prompt generateRequest(const QString& instruction, const std::optional<QString>& context, ContextProfile profile,
                       AIProvider provider, const QString& fullName);

QCoro::Task<QString> polish(QString transcript, ContextProfile profile, Configuration configuration, Services services);
QCoro::Task<QString> generate(QString instruction, std::optional<QString> context, ContextProfile profile,
                              Configuration configuration, Services services);
// The reply (trimmed) when it reads OK; malformedResponse otherwise.
QCoro::Task<QString> test(Configuration configuration, Services services);
// The on-device model; appleIntelligenceUnavailable with its text when it cannot run.
QCoro::Task<QString> completeOnDevice(QString system, QString user, int maxTokens, Services services);
// apple: the on-device model; any other provider: completeHTTP.
QCoro::Task<QString> complete(QString system, QString user, int maxTokens, Configuration configuration,
                              Services services);

// True when the answer is "OK" once white space and punctuation around it are removed.
bool readsOK(const QString& answer);
// Removes a code fence around the whole text and then one wrapper tag.
QString stripWrappingFence(const QString& text);
// Puts the name (literally) into name placeholders and drops placeholder-only lines.
QString fillPlaceholders(const QString& text, const QString& name);
QString appleIntelligenceAvailabilityDescription(LanguageModel::Availability availability);
QString appleIntelligenceAvailabilityDescription(LanguageModel& languageModel);

}  // namespace AIService
