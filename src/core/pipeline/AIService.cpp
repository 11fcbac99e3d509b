#include "core/pipeline/AIService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <qcoro/qcoronetworkreply.h>

#include "core/platform/Identifiers.h"
#include "core/platform/Log.h"
#include "core/platform/Scheduler.h"
#include "core/platform/SystemAccount.h"
#include "core/platform/Text.h"

namespace AIService {

// ---- Errors ------------------------------------------------------------------------------

ServiceError::ServiceError(Kind kind, int status, const QString& payload)
    : kind_(kind), status_(status), payload_(payload), what_(errorDescription().toUtf8()) {}

QString ServiceError::errorDescription() const {
  switch (kind_) {
    case Kind::http:
      return QStringLiteral("AI request failed: ") +
             (payload_.isEmpty() ? QStringLiteral("HTTP %1.").arg(status_) : payload_);
    case Kind::appleIntelligenceUnavailable: return payload_;
    case Kind::appleIntelligence:
      return QStringLiteral("Apple Intelligence couldn’t complete the request: ") + payload_;
    case Kind::notConfigured: return QStringLiteral("Choose a provider and finish its setup in Settings first.");
    case Kind::invalidEndpoint: return QStringLiteral("That AI endpoint isn’t a valid URL.");
    case Kind::emptyResponse: return QStringLiteral("The AI returned an empty response.");
    case Kind::malformedResponse: return QStringLiteral("The AI response couldn’t be read.");
    case Kind::audioUnavailable: return QStringLiteral("The recorded audio couldn’t be read.");
    case Kind::insecureEndpoint:
      return QStringLiteral(
          "That AI endpoint uses plain HTTP on another computer, so the API key wasn’t sent. Use an https:// "
          "address.");
  }
  return {};
}

// ---- Sessions ----------------------------------------------------------------------------

// No cache is set, cookies stay in the default in-memory jar, and no authenticator is
// connected, so no credential is ever stored or replayed.
Sessions::Sessions(std::shared_ptr<Scheduler> scheduler)
    : scheduler_(std::move(scheduler)),
      chat_(new QNetworkAccessManager(this)),
      transcription_(new QNetworkAccessManager(this)) {}

QNetworkAccessManager& Sessions::manager(Session session) {
  return session == Session::chat ? *chat_ : *transcription_;
}

SessionTimeouts Sessions::timeouts(Session session) const {
  return session == Session::chat ? chatTimeouts_ : transcriptionTimeouts_;
}

void Sessions::setTimeouts(Session session, SessionTimeouts timeouts) {
  (session == Session::chat ? chatTimeouts_ : transcriptionTimeouts_) = timeouts;
}

namespace {

// Per-request time-outs of the two calls; the session's limits apply on top.
constexpr int chatRequestTimeoutMs = 60'000;
constexpr int transcriptionRequestTimeoutMs = 120'000;

QString hostOf(const QUrl& url) {
  const QString host = url.host();
  return host.isEmpty() ? QStringLiteral("nil") : host;
}

std::optional<QUrl> parseURL(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

std::optional<QUrl> requestURL(const QString& endpoint, const QString& path) {
  QString text = Text::trimmed(endpoint);
  if (text.isEmpty()) return std::nullopt;
  while (text.endsWith(u'/')) text.chop(1);
  if (text.endsWith(path)) return parseURL(text);
  if (text.endsWith(QStringLiteral("/v1"))) return parseURL(text + path);
  const std::optional<QUrl> base = parseURL(text);
  if (!base) return std::nullopt;
  const QString basePath = base->path();
  if (!basePath.isEmpty() && basePath != QStringLiteral("/")) return parseURL(text + path);
  return parseURL(text + QStringLiteral("/v1") + path);
}

// The Authorization header for this request, or none when the key is empty. A key goes
// only over HTTPS or to this computer / the local network; anything else is refused
// before a connection is made.
std::optional<QByteArray> authorization(const Configuration& configuration, const QUrl& url) {
  const QString key = Text::trimmed(configuration.apiKey);
  if (key.isEmpty()) return std::nullopt;
  const bool encrypted = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
  if (!encrypted && !isLocalEndpoint(url.toString())) {
    qCInfo(lcAi, "ai request refused: plain http to remote host=%s", qUtf8Printable(hostOf(url)));
    throw ServiceError::of(ServiceError::Kind::insecureEndpoint);
  }
  return QByteArray("Bearer ") + key.toUtf8();
}

QNetworkRequest baseRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setRawHeader("Accept", "application/json");
  // A redirect to another origin would carry the Authorization header there.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  return request;
}

// A failure of the connection itself (dropped, refused, timed out, aborted, broken framing),
// as opposed to the error codes the stack derives from an HTTP status it received.
bool isTransportFailure(QNetworkReply::NetworkError code) {
  const int value = int(code);
  return (value > 0 && value < 100) ||
         (value >= int(QNetworkReply::ProxyConnectionRefusedError) && value <= int(QNetworkReply::ProxyTimeoutError)) ||
         code == QNetworkReply::UnknownProxyError || code == QNetworkReply::ProtocolFailure;
}

struct Reply {
  int status = 0;  // 0: not an HTTP response
  QByteArray body;
  qint64 ms = 0;
  bool tooLarge = false;  // the body went over the bound and was not read (body is empty)
};

// Aborts the reply as soon as its body is known to be larger than the bound: by the length
// its headers announce, or by the bytes that have come in (an answer need not announce one).
// A child of the reply.
class AnswerBound : public QObject {
 public:
  AnswerBound(QNetworkReply* reply, qint64 maximumBytes) : QObject(reply), reply_(reply), maximum_(maximumBytes) {
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
      const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid() && length.toLongLong() > maximum_) exceed();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
      if (std::max(received, reply_->bytesAvailable()) > maximum_) exceed();
    });
    QObject::connect(reply, &QIODevice::readyRead, this, [this] {
      if (reply_->bytesAvailable() > maximum_) exceed();
    });
  }
  bool exceeded() const { return exceeded_; }

 private:
  void exceed() {
    if (exceeded_ || reply_->isFinished()) return;
    exceeded_ = true;
    qCInfo(lcAi, "ai answer refused: larger than %lld bytes", static_cast<long long>(maximum_));
    reply_->abort();
  }

  QNetworkReply* reply_;
  qint64 maximum_;
  bool exceeded_ = false;
};

// The two time-outs of one reply on the scheduler's clock: the wait for the next bytes,
// which every bit of progress starts again, and the whole request. Either aborts the reply.
// A child of the reply: its pending checks end with it.
class ReplyDeadlines : public QObject {
 public:
  ReplyDeadlines(Scheduler& scheduler, QNetworkReply* reply, Scheduler::Duration idle, Scheduler::Duration total)
      : QObject(reply), scheduler_(scheduler), reply_(reply), idle_(idle), lastActivity_(scheduler.now()) {
    auto activity = [this] { lastActivity_ = scheduler_.now(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, this, activity);
    QObject::connect(reply, &QNetworkReply::downloadProgress, this, activity);
    scheduler_.after(total, this, [this] { expire(); });
    checkIdleIn(idle);
  }
  bool timedOut() const { return timedOut_; }
  void stop() { stopped_ = true; }

 private:
  // One check is pending at a time; it looks again when bytes came meanwhile.
  void checkIdleIn(Scheduler::Duration delay) {
    scheduler_.after(delay, this, [this] {
      const auto quiet = std::chrono::duration_cast<Scheduler::Duration>(scheduler_.now() - lastActivity_);
      if (quiet >= idle_) {
        expire();
      } else {
        checkIdleIn(idle_ - quiet);
      }
    });
  }
  void expire() {
    if (stopped_ || reply_->isFinished()) return;
    stopped_ = true;
    timedOut_ = true;
    reply_->abort();
  }

  Scheduler& scheduler_;
  QNetworkReply* reply_;
  Scheduler::Duration idle_;
  Scheduler::TimePoint lastActivity_;
  bool stopped_ = false;
  bool timedOut_ = false;
};

// Sends one request and waits for the whole answer, within both time-outs of the session.
QCoro::Task<Reply> send(Sessions& sessions, Session session, PreparedRequest prepared) {
  const bool isHTTP = prepared.request.url().scheme() == QStringLiteral("http") ||
                      prepared.request.url().scheme() == QStringLiteral("https");
  const SessionTimeouts limits = sessions.timeouts(session);
  const Scheduler::Duration idle(std::min(limits.requestMs, prepared.timeoutMs));
  const Scheduler::Duration total(limits.resourceMs);

  Scheduler& scheduler = sessions.scheduler();
  const Scheduler::TimePoint start = scheduler.now();
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
      sessions.manager(session).post(prepared.request, prepared.body), [](QNetworkReply* r) { r->deleteLater(); });
  QNetworkReply* raw = reply.get();
  auto* deadlines = new ReplyDeadlines(scheduler, raw, idle, total);
  auto* bound = new AnswerBound(raw, sessions.maximumAnswerBytes());

  if (!raw->isFinished()) co_await qCoro(raw).waitForFinished();
  deadlines->stop();

  Reply result;
  result.ms = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - start).count();
  if (bound->exceeded()) {
    // Only the status of such an answer is looked at: its body is not read.
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    result.tooLarge = true;
    co_return result;
  }
  if (deadlines->timedOut()) {
    throw TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
  }
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    if (isHTTP || raw->error() == QNetworkReply::OperationCanceledError) {
      throw TransportError(raw->error(), raw->errorString());
    }
    co_return result;  // some other kind of answer: not an HTTP response
  }
  // A connection that broke after the status line leaves only part of the body.
  if (isTransportFailure(raw->error())) throw TransportError(raw->error(), raw->errorString());
  result.status = status.toInt();
  result.body = raw->readAll();
  co_return result;
}

}  // namespace

// ---- Endpoints ---------------------------------------------------------------------------

std::optional<QUrl> chatURL(const QString& endpoint) {
  return requestURL(endpoint, QStringLiteral("/chat/completions"));
}

std::optional<QUrl> transcriptionURL(const QString& endpoint) {
  return requestURL(endpoint, QStringLiteral("/audio/transcriptions"));
}

QString errorMessage(const QByteArray& body) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return QString();
  const QJsonObject object = document.object();
  const QJsonValue error = object.value(QStringLiteral("error"));
  if (error.isObject()) {
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (message.isString()) return message.toString();
  }
  if (error.isString()) return error.toString();
  const QJsonValue message = object.value(QStringLiteral("message"));
  if (message.isString()) return message.toString();
  return QString();
}

bool isLocalEndpoint(const QString& endpoint) {
  const std::optional<QUrl> url = parseURL(Text::trimmed(endpoint));
  if (!url) return false;
  const QString host = url->host().toLower();
  if (host.isEmpty()) return false;
  return host == QStringLiteral("localhost") || host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") ||
         host.endsWith(QStringLiteral(".local"));
}

// ---- Requests ----------------------------------------------------------------------------

PreparedRequest prepareChat(const QString& system, const QString& user, const Configuration& configuration,
                            int maxTokens) {
  const std::optional<QUrl> url = chatURL(configuration.endpoint);
  if (!url) throw ServiceError::of(ServiceError::Kind::invalidEndpoint);
  const QString model = Text::trimmed(configuration.model);
  if (model.isEmpty()) throw ServiceError::of(ServiceError::Kind::notConfigured);

  PreparedRequest prepared;
  prepared.request = baseRequest(*url);
  prepared.request.setRawHeader("Content-Type", "application/json");
  if (const auto header = authorization(configuration, *url)) prepared.request.setRawHeader("Authorization", *header);
  QJsonArray messages;
  messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}});
  messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), user}});
  QJsonObject body;
  body.insert(QStringLiteral("model"), model);
  body.insert(QStringLiteral("messages"), messages);
  body.insert(QStringLiteral("temperature"), temperature);
  body.insert(QStringLiteral("max_tokens"), maxTokens);
  prepared.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  prepared.model = model;
  prepared.timeoutMs = chatRequestTimeoutMs;
  return prepared;
}

QString makeBoundary() { return QStringLiteral("Lorvane-") + Identifiers::makeUuid(); }

QByteArray multipartBody(const QString& boundary, const QString& model, const std::optional<QString>& prompt,
                         const std::optional<QString>& language, const QByteArray& audio) {
  const QByteArray crlf("\r\n");
  const QByteArray dashes = QByteArray("--") + boundary.toUtf8();
  QByteArray body;
  auto appendField = [&](const char* name, const QString& value) {
    body += dashes + crlf;
    body += QByteArray("Content-Disposition: form-data; name=\"") + name + "\"" + crlf + crlf;
    body += value.toUtf8() + crlf;
  };
  appendField("model", model);
  appendField("response_format", QStringLiteral("json"));
  if (prompt) {
    const QString trimmedPrompt = Text::trimmed(*prompt);
    if (!trimmedPrompt.isEmpty()) appendField("prompt", trimmedPrompt);
  }
  if (language) {
    const QString trimmedLanguage = Text::trimmed(*language);
    if (!trimmedLanguage.isEmpty()) appendField("language", trimmedLanguage);
  }
  body += dashes + crlf;
  body += QByteArray("Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"") + crlf;
  body += QByteArray("Content-Type: audio/wav") + crlf + crlf;
  body += audio;
  body += crlf + dashes + "--" + crlf;
  return body;
}

PreparedRequest prepareTranscription(const QString& audioPath, const QString& model,
                                     const std::optional<QString>& prompt, const std::optional<QString>& language,
                                     const Configuration& configuration, const QString& boundary) {
  const AIProvider provider = configuration.provider;
  if (provider != AIProvider::openAI && provider != AIProvider::groq && provider != AIProvider::custom) {
    throw ServiceError::of(ServiceError::Kind::notConfigured);
  }
  const std::optional<QUrl> url = transcriptionURL(configuration.endpoint);
  if (!url) throw ServiceError::of(ServiceError::Kind::invalidEndpoint);
  const QString trimmedModel = Text::trimmed(model);
  if (trimmedModel.isEmpty()) throw ServiceError::of(ServiceError::Kind::notConfigured);
  const std::optional<QByteArray> header = authorization(configuration, *url);

  QFile file(audioPath);
  if (!file.open(QIODevice::ReadOnly)) throw ServiceError::of(ServiceError::Kind::audioUnavailable);
  const QByteArray audio = file.readAll();
  if (audio.isEmpty() || file.error() != QFileDevice::NoError) {
    throw ServiceError::of(ServiceError::Kind::audioUnavailable);
  }

  PreparedRequest prepared;
  prepared.request = baseRequest(*url);
  prepared.request.setRawHeader("Content-Type", QByteArray("multipart/form-data; boundary=") + boundary.toUtf8());
  if (header) prepared.request.setRawHeader("Authorization", *header);
  prepared.body = multipartBody(boundary, trimmedModel, prompt, language, audio);
  prepared.model = trimmedModel;
  prepared.timeoutMs = transcriptionRequestTimeoutMs;
  return prepared;
}

QCoro::Task<QString> completeHTTP(QString system, QString user, Configuration configuration, int maxTokens,
                                  Services services) {
  PreparedRequest prepared = prepareChat(system, user, configuration, maxTokens);
  const QUrl url = prepared.request.url();
  const QString model = prepared.model;
  const Reply reply = co_await send(*services.sessions, Session::chat, std::move(prepared));
  if (reply.status == 0) throw ServiceError::of(ServiceError::Kind::malformedResponse);
  if (reply.status < 200 || reply.status > 299) {
    qCInfo(lcAi, "ai request failed: status=%d host=%s model=%s", reply.status, qUtf8Printable(hostOf(url)),
           qUtf8Printable(model));
    throw ServiceError::http(reply.status, errorMessage(reply.body));
  }
  // A body that was too large to read is one that does not decode.
  if (reply.tooLarge) throw ServiceError::of(ServiceError::Kind::emptyResponse);
  // {"choices": [{"message": {"content": text or null}}]}; other members are ignored.
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
  const QJsonValue choices = document.isObject() ? document.object().value(QStringLiteral("choices")) : QJsonValue();
  if (parseError.error != QJsonParseError::NoError || !choices.isArray()) {
    throw ServiceError::of(ServiceError::Kind::emptyResponse);
  }
  const QJsonArray list = choices.toArray();
  for (const QJsonValue& choice : list) {
    const QJsonValue message = choice.toObject().value(QStringLiteral("message"));
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    const bool contentReadable = content.isString() || content.isNull() || content.isUndefined();
    if (!choice.isObject() || !message.isObject() || !contentReadable) {
      throw ServiceError::of(ServiceError::Kind::emptyResponse);
    }
  }
  const QString content = list.isEmpty() ? QString()
                                         : Text::trimmed(list.first()
                                                             .toObject()
                                                             .value(QStringLiteral("message"))
                                                             .toObject()
                                                             .value(QStringLiteral("content"))
                                                             .toString());
  if (content.isEmpty()) throw ServiceError::of(ServiceError::Kind::emptyResponse);
  qCInfo(lcAi, "ai request ok: host=%s model=%s ms=%lld chars=%lld", qUtf8Printable(hostOf(url)), qUtf8Printable(model),
         static_cast<long long>(reply.ms), static_cast<long long>(Text::graphemeCount(content)));
  co_return content;
}

QCoro::Task<QString> transcribe(QString audioPath, QString model, std::optional<QString> prompt,
                                std::optional<QString> language, Configuration configuration, Services services) {
  PreparedRequest prepared = prepareTranscription(audioPath, model, prompt, language, configuration, makeBoundary());
  const QUrl url = prepared.request.url();
  const QString trimmedModel = prepared.model;
  const Reply reply = co_await send(*services.sessions, Session::transcription, std::move(prepared));
  if (reply.status == 0) throw ServiceError::of(ServiceError::Kind::malformedResponse);
  if (reply.status < 200 || reply.status > 299) {
    qCInfo(lcAi, "transcription failed: status=%d host=%s model=%s", reply.status, qUtf8Printable(hostOf(url)),
           qUtf8Printable(trimmedModel));
    throw ServiceError::http(reply.status, errorMessage(reply.body));
  }
  if (reply.tooLarge) throw ServiceError::of(ServiceError::Kind::malformedResponse);
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
  const QJsonValue text = document.isObject() ? document.object().value(QStringLiteral("text")) : QJsonValue();
  if (parseError.error != QJsonParseError::NoError || !text.isString()) {
    throw ServiceError::of(ServiceError::Kind::malformedResponse);
  }
  const QString transcript = Text::trimmed(text.toString());
  if (transcript.isEmpty()) throw ServiceError::of(ServiceError::Kind::emptyResponse);
  qCInfo(lcAi, "transcription ok: host=%s model=%s ms=%lld chars=%lld", qUtf8Printable(hostOf(url)),
         qUtf8Printable(trimmedModel), static_cast<long long>(reply.ms),
         static_cast<long long>(Text::graphemeCount(transcript)));
  co_return transcript;
}

}  // namespace AIService
