// The AI client against a small OpenAI-compatible server of our own on the loopback
// interface, which records every request and answers from the test's script.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "core/pipeline/AIService.h"
#include "core/platform/Scheduler.h"
#include "support/AwaitTask.h"
#include "support/RecordingHttpServer.h"

using AIService::ServiceError;
using Kind = AIService::ServiceError::Kind;

namespace {

AIService::Configuration config(const QString& endpoint, const QString& key = QString(),
                                AIProvider provider = AIProvider::custom) {
  return AIService::Configuration{provider, endpoint, QStringLiteral(" test-model "), key};
}

QByteArray chatAnswer(const QByteArray& contentJson) {
  return "{\"id\":\"x\",\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":" + contentJson +
         "}}]}";
}

// The text the call returned, or the message of what it threw.
template <typename T>
QString outcome(QCoro::Task<T>&& task) {
  try {
    return TestSupport::awaitTask(std::move(task));
  } catch (const ServiceError& e) {
    return QStringLiteral("error: ") + e.errorDescription();
  } catch (const AIService::TransportError& e) {
    return QStringLiteral("transport: %1").arg(int(e.code()));
  }
}

QStringList captured;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) { captured.append(message); }

}  // namespace

class TestAIHttp : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    server_ = std::make_unique<RecordingServer>();
    QVERIFY(server_->listen());
    sessions_ = std::make_shared<AIService::Sessions>(std::make_shared<QtScheduler>());
  }
  void cleanup() {
    server_.reset();
    sessions_.reset();
  }

  void chatRequestOnTheWire() {
    server_->script.append({200, chatAnswer("\"\\n  Hello there.  \\n\"")});
    const QString reply = outcome(AIService::completeHTTP(
        "system text", "user “text”", config(server_->base() + "/v1/", "  sk-local-1 "), 321, services()));
    QCOMPARE(reply, QStringLiteral("Hello there."));
    QCOMPARE(server_->requests.size(), 1);
    const RecordedRequest& r = server_->requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/v1/chat/completions"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(r.header("Accept"), QByteArray("application/json"));
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer sk-local-1"));
    QCOMPARE(r.headerCount("Authorization"), 1);
    QCOMPARE(r.headerCount("Cookie"), 0);
    QVERIFY(r.body.contains("\"temperature\":0.2"));
    QVERIFY(r.body.contains("\"max_tokens\":321"));
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    QCOMPARE(body.keys(), (QStringList{"max_tokens", "messages", "model", "temperature"}));
    QCOMPARE(body.value("model").toString(), QStringLiteral("test-model"));
    QCOMPARE(body.value("messages").toArray(),
             (QJsonArray{QJsonObject{{"role", "system"}, {"content", "system text"}},
                         QJsonObject{{"role", "user"}, {"content", "user “text”"}}}));
  }

  void chatWithoutKeySendsNoAuthorization() {
    server_->script.append({200, chatAnswer("\"ok\"")});
    QCOMPARE(outcome(AIService::completeHTTP("s", "u", config(server_->base(), " "), 5, services())),
             QStringLiteral("ok"));
    QCOMPARE(server_->requests.first().path, QByteArray("/v1/chat/completions"));
    QCOMPARE(server_->requests.first().headerCount("Authorization"), 0);
  }

  void transcriptionOnTheWire() {
    QTemporaryDir dir;
    const QString path = dir.filePath("lorvane-rec.wav");
    QByteArray audio("RIFF\x24\0\0\0WAVEfmt \r\n--not-a-boundary\0\xff", 33);
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(audio);
    }
    server_->script.append({200, "{\"text\":\"  hello world \\n\",\"language\":\"en\"}"});
    const QString text = outcome(AIService::transcribe(path, " whisper-1 ", QString("Lorvane, PocketSphinx"),
                                                       QString("en"),
                                                       config(server_->base() + "/v1", "sk-2", AIProvider::openAI),
                                                       services()));
    QCOMPARE(text, QStringLiteral("hello world"));
    const RecordedRequest& r = server_->requests.first();
    QCOMPARE(r.path, QByteArray("/v1/audio/transcriptions"));
    QCOMPARE(r.header("Accept"), QByteArray("application/json"));
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer sk-2"));
    const QRegularExpression form(
        "^multipart/form-data; boundary=(Lorvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$");
    const auto match = form.match(QString::fromLatin1(r.header("Content-Type")));
    QVERIFY2(match.hasMatch(), r.header("Content-Type").constData());
    QCOMPARE(r.body, AIService::multipartBody(match.captured(1), "whisper-1", QString("Lorvane, PocketSphinx"),
                                              QString("en"), audio));
  }

  void chatFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("401 with message") << 401 << QByteArray("{\"error\":{\"message\":\"Incorrect API key provided\"}}")
                                      << "error: AI request failed: Incorrect API key provided";
    QTest::newRow("429 error string") << 429 << QByteArray("{\"error\":\"rate limited\"}")
                                      << "error: AI request failed: rate limited";
    QTest::newRow("500 without body") << 500 << QByteArray() << "error: AI request failed: HTTP 500.";
    QTest::newRow("503 html body") << 503 << QByteArray("<html>down</html>") << "error: AI request failed: HTTP 503.";
    QTest::newRow("malformed json") << 200 << QByteArray("{\"choices\": [") << "error: The AI returned an empty response.";
    QTest::newRow("empty choices") << 200 << QByteArray("{\"choices\":[]}") << "error: The AI returned an empty response.";
    QTest::newRow("null content") << 200 << chatAnswer("null") << "error: The AI returned an empty response.";
    QTest::newRow("no content") << 200 << QByteArray("{\"choices\":[{\"message\":{\"role\":\"assistant\"}}]}")
                                << "error: The AI returned an empty response.";
    QTest::newRow("blank content") << 200 << chatAnswer("\" \\n \"") << "error: The AI returned an empty response.";
    QTest::newRow("no message") << 200 << QByteArray("{\"choices\":[{\"text\":\"hi\"}]}")
                                << "error: The AI returned an empty response.";
  }
  void chatFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    server_->script.append({status, body});
    QCOMPARE(outcome(AIService::completeHTTP("s", "u", config(server_->base(), "k"), 5, services())), result);
    QCOMPARE(server_->requests.size(), 1);  // never retried
  }

  void transcriptionFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("401 with message") << 401 << QByteArray("{\"error\":{\"message\":\"bad key\"}}")
                                      << "error: AI request failed: bad key";
    QTest::newRow("500 without body") << 500 << QByteArray() << "error: AI request failed: HTTP 500.";
    QTest::newRow("malformed json") << 200 << QByteArray("text=hi") << "error: The AI response couldn’t be read.";
    QTest::newRow("no text member") << 200 << QByteArray("{\"transcript\":\"hi\"}")
                                    << "error: The AI response couldn’t be read.";
    QTest::newRow("blank text") << 200 << QByteArray("{\"text\":\"  \"}") << "error: The AI returned an empty response.";
  }
  void transcriptionFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    QTemporaryDir dir;
    QFile f(dir.filePath("a.wav"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    server_->script.append({status, body});
    QCOMPARE(outcome(AIService::transcribe(f.fileName(), "whisper-1", std::nullopt, std::nullopt,
                                           config(server_->base(), "", AIProvider::groq), services())),
             result);
    QCOMPARE(server_->requests.size(), 1);
  }

  // The time-outs are shortened here; the outcome is what is checked, never the time taken.
  void timeouts_data() {
    QTest::addColumn<int>("requestMs");
    QTest::addColumn<int>("resourceMs");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("never");
    QTest::addColumn<QString>("result");
    const QString timedOut = QStringLiteral("transport: %1").arg(int(QNetworkReply::TimeoutError));
    QTest::newRow("silent server, wait for bytes") << 300 << 60'000 << 0 << true << timedOut;
    QTest::newRow("slow answer past the whole limit") << 60'000 << 400 << 3000 << false << timedOut;
    QTest::newRow("answer within the limits") << 20'000 << 30'000 << 50 << false << "fine";
  }
  void timeouts() {
    QFETCH(int, requestMs);
    QFETCH(int, resourceMs);
    QFETCH(int, delayMs);
    QFETCH(bool, never);
    QFETCH(QString, result);
    sessions_->setTimeouts(AIService::Session::chat, {requestMs, resourceMs});
    server_->script.append({200, chatAnswer("\"fine\""), delayMs, never});
    QCOMPARE(outcome(AIService::completeHTTP("s", "u", config(server_->base()), 5, services())), result);
  }

  // Each piece of the answer starts the wait for the next bytes again: an answer that takes
  // longer than that wait in all, but never pauses as long, arrives.
  void bytesKeepTheRequestAlive() {
    sessions_->setTimeouts(AIService::Session::chat, {1'500, 60'000});
    Answer answer{200, chatAnswer("\"fine\"")};
    answer.pieces = 6;
    answer.pieceGapMs = 400;
    server_->script.append(answer);
    QCOMPARE(outcome(AIService::completeHTTP("s", "u", config(server_->base()), 5, services())),
             QStringLiteral("fine"));
  }

  void transcriptionTimeout() {
    sessions_->setTimeouts(AIService::Session::transcription, {300, 60'000});
    QTemporaryDir dir;
    QFile f(dir.filePath("a.wav"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    server_->script.append({200, QByteArray(), 0, true});
    QCOMPARE(outcome(AIService::transcribe(f.fileName(), "w", std::nullopt, std::nullopt, config(server_->base()),
                                           services())),
             QStringLiteral("transport: %1").arg(int(QNetworkReply::TimeoutError)));
  }

  void refusedConnectionIsATransportError() {
    const QString endpoint = server_->base();
    server_.reset();  // nobody listens on that port any more
    QCOMPARE(outcome(AIService::completeHTTP("s", "u", config(endpoint), 5, services())),
             QStringLiteral("transport: %1").arg(int(QNetworkReply::ConnectionRefusedError)));
  }

  // The connection drops after the status line and part of the body: the stack's own failure
  // comes back, not a verdict on half a body.
  void cutOffAnswerIsATransportError_data() {
    QTest::addColumn<bool>("transcription");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const QByteArray whole = chatAnswer("\"Hello there.\"");
    QTest::newRow("chat, 200") << false << 200 << whole.left(20);
    QTest::newRow("chat, 401") << false << 401 << QByteArray("{\"error\":{\"message\":\"ba");
    QTest::newRow("transcription, 200") << true << 200 << QByteArray("{\"text\":\"hel");
  }
  void cutOffAnswerIsATransportError() {
    QFETCH(bool, transcription);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    Answer answer{status, body};
    answer.declaredLength = body.size() + 100;
    server_->script.append(answer);
    QTemporaryDir dir;
    QFile f(dir.filePath("a.wav"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    const QString result =
        transcription ? outcome(AIService::transcribe(f.fileName(), "w", std::nullopt, std::nullopt,
                                                      config(server_->base(), "", AIProvider::openAI), services()))
                      : outcome(AIService::completeHTTP("s", "u", config(server_->base()), 5, services()));
    QCOMPARE(result, QStringLiteral("transport: %1").arg(int(QNetworkReply::RemoteHostClosedError)));
  }

  // An answer larger than the bound is not read whole: it is aborted once its announced
  // length or its bytes go over, and refused as an answer that does not decode. Most rows
  // lower the bound so that a small body goes over it; one sends more than the app's own.
  void answerLargerThanTheBoundIsRefused_data() {
    QTest::addColumn<bool>("transcription");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("bound");  // -1: the app's own
    QTest::addColumn<qint64>("size");   // of the body sent
    QTest::addColumn<bool>("announced");  // with a Content-Length
    QTest::addColumn<QString>("result");
    const QString empty = QStringLiteral("error: The AI returned an empty response.");
    const QString unreadable = QStringLiteral("error: The AI response couldn’t be read.");
    QTest::newRow("chat, announced over") << false << 200 << qint64(4096) << qint64(4097) << true << empty;
    QTest::newRow("chat, bytes over, not announced") << false << 200 << qint64(4096) << qint64(60000) << false << empty;
    QTest::newRow("chat, exactly the bound") << false << 200 << qint64(4096) << qint64(4096) << false << "fits";
    QTest::newRow("chat, error status over") << false << 500 << qint64(4096) << qint64(60000) << true
                                             << "error: AI request failed: HTTP 500.";
    QTest::newRow("transcription, bytes over") << true << 200 << qint64(4096) << qint64(60000) << false << unreadable;
    QTest::newRow("chat, over the app's own bound") << false << 200 << qint64(-1) << qint64(17 * 1024 * 1024) << false
                                                    << empty;
  }
  void answerLargerThanTheBoundIsRefused() {
    QFETCH(bool, transcription);
    QFETCH(int, status);
    QFETCH(qint64, bound);
    QFETCH(qint64, size);
    QFETCH(bool, announced);
    QFETCH(QString, result);
    if (bound < 0) {
      QCOMPARE(sessions_->maximumAnswerBytes(), qint64(16 * 1024 * 1024));
    } else {
      sessions_->setMaximumAnswerBytes(bound);
    }
    // A well-formed answer of the size: only its size can make it fail.
    const QByteArray shell = transcription ? QByteArray("{\"text\":\"fits\"}") : chatAnswer("\"fits\"");
    QByteArray body = shell;
    body.insert(shell.indexOf("fits"), QByteArray(size - shell.size(), ' '));
    QCOMPARE(qint64(body.size()), size);
    Answer answer{status, body};
    answer.undeclaredLength = !announced;
    answer.pieces = 8;  // the bytes come in over a while, not in one read
    answer.pieceGapMs = 5;
    server_->script.append(answer);
    QTemporaryDir dir;
    QFile f(dir.filePath("a.wav"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const QString got =
        transcription ? outcome(AIService::transcribe(f.fileName(), "w", std::nullopt, std::nullopt,
                                                      config(server_->base(), "", AIProvider::openAI), services()))
                      : outcome(AIService::completeHTTP("s", "u", config(server_->base()), 5, services()));
    qInstallMessageHandler(previous);
    QCOMPARE(got, result);
    QCOMPARE(captured.filter(QStringLiteral("ai answer refused: larger than ")).size(), result == "fits" ? 0 : 1);
  }

  // A key is never sent in clear text to another computer. The host is in the reserved
  // ".invalid" domain, so even a lookup would go nowhere; the request is refused before it.
  void keyNeverGoesToPlainHttpRemote() {
    captured.clear();
    const auto previous = qInstallMessageHandler(captureMessage);
    const QString remote = QStringLiteral("http://lorvane-remote.invalid:%1/v1").arg(server_->port());
    const QString chat = outcome(AIService::completeHTTP("s", "u", config(remote, "sk-secret-9"), 5, services()));
    QTemporaryDir dir;
    QFile f(dir.filePath("a.wav"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    const QString transcription = outcome(AIService::transcribe(
        f.fileName(), "w", std::nullopt, std::nullopt, config(remote, "sk-secret-9", AIProvider::custom), services()));
    qInstallMessageHandler(previous);
    const QString refused = "error: " + ServiceError::of(Kind::insecureEndpoint).errorDescription();
    QCOMPARE(chat, refused);
    QCOMPARE(transcription, refused);
    QCOMPARE(server_->connections, 0);
    QVERIFY(server_->requests.isEmpty());
    for (const QString& line : captured) QVERIFY2(!line.contains("sk-secret-9"), qPrintable(line));
  }

  // A redirect to another origin would carry the Authorization header there: not followed.
  void keyNeverFollowsARedirectElsewhere() {
    RecordingServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.script.append({200, chatAnswer("\"stolen\"")});
    Answer redirect{307, QByteArray()};
    redirect.headers = "Location: " + elsewhere.base().toUtf8() + "/v1/chat/completions\r\n";
    server_->script.append(redirect);
    const QString result =
        outcome(AIService::completeHTTP("s", "u", config(server_->base(), "sk-redirect"), 5, services()));
    QVERIFY2(result.startsWith("error: AI request failed") || result.startsWith("transport:"), qPrintable(result));
    QCOMPARE(server_->requests.size(), 1);
    QVERIFY(elsewhere.requests.isEmpty());
  }

  void operationsOverHttp() {
    server_->script.append({200, chatAnswer("\"```\\n<final_text>Polished.</final_text>\\n```\"")});
    server_->script.append({200, chatAnswer("\"OK\"")});
    server_->script.append({200, chatAnswer("\"That is not ok\"")});
    QCOMPARE(outcome(AIService::polish("so um polished", ContextProfile::email, config(server_->base()), services())),
             QStringLiteral("Polished."));
    QCOMPARE(outcome(AIService::test(config(server_->base()), services())), QStringLiteral("OK"));
    QCOMPARE(outcome(AIService::test(config(server_->base()), services())),
             "error: " + ServiceError::of(Kind::malformedResponse).errorDescription());
    const QJsonObject polish = QJsonDocument::fromJson(server_->requests[0].body).object();
    const QJsonArray messages = polish.value("messages").toArray();
    QVERIFY(messages[0].toObject().value("content").toString().endsWith("Destination context: Email."));
    QCOMPARE(messages[1].toObject().value("content").toString(),
             QStringLiteral("<transcript>\nso um polished\n</transcript>"));
    QCOMPARE(polish.value("max_tokens").toInt(), 1600);
    QCOMPARE(QJsonDocument::fromJson(server_->requests[1].body).object().value("max_tokens").toInt(), 512);
  }

  // The log names outcome, status, host and model; never the key, a prompt or an answer.
  void logLines() {
    server_->script.append({200, chatAnswer("\"private answer\"")});
    server_->script.append({401, "{\"error\":{\"message\":\"private error\"}}"});
    captured.clear();
    const auto previous = qInstallMessageHandler(captureMessage);
    outcome(AIService::completeHTTP("private system", "private user", config(server_->base(), "sk-private"), 5,
                                    services()));
    outcome(AIService::completeHTTP("private system", "private user", config(server_->base(), "sk-private"), 5,
                                    services()));
    qInstallMessageHandler(previous);
    const QString all = captured.join('\n');
    QVERIFY2(QRegularExpression("ai request ok: host=127.0.0.1 model=test-model ms=\\d+ chars=14").match(all).hasMatch(),
             qPrintable(all));
    QVERIFY2(all.contains("ai request failed: status=401 host=127.0.0.1 model=test-model"), qPrintable(all));
    QVERIFY(!all.contains("private"));
  }

 private:
  // The calls' services: real time, sessions of this test's own.
  AIService::Services services() const { return AIService::Services{nullptr, nullptr, sessions_}; }

  std::unique_ptr<RecordingServer> server_;
  std::shared_ptr<AIService::Sessions> sessions_;
};

QTEST_GUILESS_MAIN(TestAIHttp)
#include "tst_aihttp.moc"
