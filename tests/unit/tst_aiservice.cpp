// The AI service without a network: request URLs, request records and bodies, error texts,
// prompts, answer clean-up and the on-device path.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/pipeline/AIService.h"
#include "fakes/FakeLanguageModel.h"
#include "fakes/FixedSystemAccount.h"
#include "fakes/VirtualScheduler.h"
#include "support/AwaitTask.h"

using AIService::ServiceError;
using Kind = AIService::ServiceError::Kind;

Q_DECLARE_METATYPE(AIProvider)
Q_DECLARE_METATYPE(ContextProfile)
Q_DECLARE_METATYPE(LanguageModel::Availability)
Q_DECLARE_METATYPE(AIService::ServiceError::Kind)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The kind of ServiceError the call throws, or none when it returns.
template <typename F>
std::optional<Kind> errorKind(F&& call) {
  try {
    call();
  } catch (const ServiceError& error) {
    return error.kind();
  }
  return std::nullopt;
}

AIService::Configuration config(AIProvider provider, const QString& endpoint, const QString& model,
                                const QString& key = QString()) {
  return AIService::Configuration{provider, endpoint, model, key};
}

std::shared_ptr<AIService::Sessions> offlineSessions() {
  return std::make_shared<AIService::Sessions>(std::make_shared<VirtualScheduler>());
}

AIService::Services onDevice(std::shared_ptr<LanguageModel> model, const QString& name = "Ada Lovelace") {
  return AIService::Services{std::move(model), std::make_shared<FixedSystemAccount>(name), offlineSessions()};
}

QString repeated(const QString& piece, int times) {
  QString out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

class TestAIService : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void requestURLs_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("chat");           // empty: no URL
    QTest::addColumn<QString>("transcription");  // empty: no URL
    QTest::newRow("no path") << "https://api.openai.com" << "https://api.openai.com/v1/chat/completions"
                             << "https://api.openai.com/v1/audio/transcriptions";
    QTest::newRow("port, no path") << "http://127.0.0.1:11434" << "http://127.0.0.1:11434/v1/chat/completions"
                                   << "http://127.0.0.1:11434/v1/audio/transcriptions";
    QTest::newRow("root slash") << "https://host/" << "https://host/v1/chat/completions"
                                << "https://host/v1/audio/transcriptions";
    QTest::newRow("v1") << "https://api.openai.com/v1" << "https://api.openai.com/v1/chat/completions"
                        << "https://api.openai.com/v1/audio/transcriptions";
    QTest::newRow("v1 slash") << "https://h/v1/" << "https://h/v1/chat/completions" << "https://h/v1/audio/transcriptions";
    QTest::newRow("v1 many slashes") << "https://h/v1///" << "https://h/v1/chat/completions"
                                     << "https://h/v1/audio/transcriptions";
    QTest::newRow("openai/v1") << "https://api.groq.com/openai/v1" << "https://api.groq.com/openai/v1/chat/completions"
                               << "https://api.groq.com/openai/v1/audio/transcriptions";
    QTest::newRow("other path gets no v1") << "http://h:8080/api" << "http://h:8080/api/chat/completions"
                                           << "http://h:8080/api/audio/transcriptions";
    QTest::newRow("already the chat path") << "https://h/v1/chat/completions" << "https://h/v1/chat/completions"
                                           << "https://h/v1/chat/completions/audio/transcriptions";
    QTest::newRow("already the transcription path")
        << "https://h/v1/audio/transcriptions" << "https://h/v1/audio/transcriptions/chat/completions"
        << "https://h/v1/audio/transcriptions";
    QTest::newRow("white space around") << " \thttps://h/v1 \n" << "https://h/v1/chat/completions"
                                        << "https://h/v1/audio/transcriptions";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("blank") << " \n " << "" << "";
    QTest::newRow("only slashes") << "///" << "" << "";
    QTest::newRow("space in host") << "http://exa mple.com" << "" << "";
    QTest::newRow("space in v1 path") << "http://h/my path/v1" << "" << "";
  }
  void requestURLs() {
    QFETCH(QString, endpoint);
    QFETCH(QString, chat);
    QFETCH(QString, transcription);
    const auto c = AIService::chatURL(endpoint);
    const auto t = AIService::transcriptionURL(endpoint);
    QCOMPARE(c ? c->toString() : QString(), chat);
    QCOMPARE(t ? t->toString() : QString(), transcription);
  }

  void isLocalEndpoint_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("local");
    QTest::newRow("localhost") << "http://localhost:11434/v1" << true;
    QTest::newRow("LOCALHOST") << "http://LocalHost/v1" << true;
    QTest::newRow("ipv4 loopback") << "http://127.0.0.1:11434/v1" << true;
    QTest::newRow("ipv6 loopback") << "http://[::1]:8080/v1" << true;
    QTest::newRow("mdns name") << "http://studio.local:1234" << true;
    QTest::newRow("mdns name upper") << "http://Studio.LOCAL" << true;
    QTest::newRow("padded") << "  http://localhost  " << true;
    QTest::newRow("ollama default") << AIProviders::defaults(AIProvider::ollama).endpoint << true;
    QTest::newRow("remote") << "https://api.openai.com/v1" << false;
    QTest::newRow("local as a label") << "http://local.example.com" << false;
    QTest::newRow("ends in local without dot") << "http://notlocal" << false;
    QTest::newRow("other loopback address") << "http://127.0.0.2" << false;
    QTest::newRow("lan address") << "http://192.168.1.4:11434" << false;
    QTest::newRow("no host") << "localhost:11434" << false;
    QTest::newRow("does not parse") << "http://exa mple.local" << false;
    QTest::newRow("empty") << "" << false;
  }
  void isLocalEndpoint() {
    QFETCH(QString, endpoint);
    QFETCH(bool, local);
    QCOMPARE(AIService::isLocalEndpoint(endpoint), local);
  }

  void errorMessage_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("error object") << QByteArray("{\"error\":{\"message\":\"Invalid API key\",\"type\":\"x\"}}")
                                  << "Invalid API key";
    QTest::newRow("error string") << QByteArray("{\"error\":\"model not found\"}") << "model not found";
    QTest::newRow("top-level message") << QByteArray("{\"message\":\"busy\"}") << "busy";
    QTest::newRow("error object wins over message")
        << QByteArray("{\"message\":\"outer\",\"error\":{\"message\":\"inner\"}}") << "inner";
    QTest::newRow("error object without message falls to top-level")
        << QByteArray("{\"message\":\"outer\",\"error\":{\"code\":5}}") << "outer";
    QTest::newRow("untrimmed") << QByteArray("{\"error\":\" spaced \"}") << " spaced ";
    QTest::newRow("empty message") << QByteArray("{\"error\":{\"message\":\"\"}}") << "";
    QTest::newRow("non-string message") << QByteArray("{\"error\":{\"message\":3}}") << "";
    QTest::newRow("array") << QByteArray("[\"error\"]") << "";
    QTest::newRow("not json") << QByteArray("<html>bad gateway</html>") << "";
    QTest::newRow("empty") << QByteArray() << "";
  }
  void errorMessage() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QCOMPARE(AIService::errorMessage(body), message);
  }

  void serviceErrorMessages_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("message");
    QTest::newRow("http with message") << 0 << "AI request failed: Invalid API key";
    QTest::newRow("http without message") << 1 << "AI request failed: HTTP 503.";
    QTest::newRow("unavailable") << 2 << "This computer doesn’t support Apple Intelligence.";
    QTest::newRow("on-device failure") << 3 << "Apple Intelligence couldn’t complete the request: boom";
    QTest::newRow("notConfigured") << 4 << "Choose a provider and finish its setup in Settings first.";
    QTest::newRow("invalidEndpoint") << 5 << "That AI endpoint isn’t a valid URL.";
    QTest::newRow("emptyResponse") << 6 << "The AI returned an empty response.";
    QTest::newRow("malformedResponse") << 7 << "The AI response couldn’t be read.";
    QTest::newRow("audioUnavailable") << 8 << "The recorded audio couldn’t be read.";
  }
  void serviceErrorMessages() {
    QFETCH(int, which);
    QFETCH(QString, message);
    const QList<ServiceError> errors{ServiceError::http(401, "Invalid API key"),
                                     ServiceError::http(503, ""),
                                     ServiceError::appleIntelligenceUnavailable(
                                         "This computer doesn’t support Apple Intelligence."),
                                     ServiceError::appleIntelligence("boom"),
                                     ServiceError::of(Kind::notConfigured),
                                     ServiceError::of(Kind::invalidEndpoint),
                                     ServiceError::of(Kind::emptyResponse),
                                     ServiceError::of(Kind::malformedResponse),
                                     ServiceError::of(Kind::audioUnavailable)};
    QCOMPARE(errors[which].errorDescription(), message);
    QCOMPARE(QString::fromUtf8(errors[which].what()), message);
  }

  void chatRequest() {
    const auto prepared = AIService::prepareChat("sys \"x\"\n", "user ü", config(AIProvider::groq, "https://h/v1", " m1 ", "  sk-key \n"), 1600);
    QCOMPARE(prepared.request.url().toString(), QStringLiteral("https://h/v1/chat/completions"));
    QCOMPARE(prepared.request.rawHeader("Content-Type"), QByteArray("application/json"));
    QCOMPARE(prepared.request.rawHeader("Accept"), QByteArray("application/json"));
    QCOMPARE(prepared.request.rawHeader("Authorization"), QByteArray("Bearer sk-key"));
    QCOMPARE(prepared.model, QStringLiteral("m1"));
    // On the wire: temperature a number, max_tokens an integer.
    QVERIFY(prepared.body.contains("\"temperature\":0.2"));
    QVERIFY(prepared.body.contains("\"max_tokens\":1600"));
    const QJsonObject body = QJsonDocument::fromJson(prepared.body).object();
    QCOMPARE(body.size(), 4);
    QCOMPARE(body.value("model").toString(), QStringLiteral("m1"));
    const QJsonArray messages = body.value("messages").toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", "sys \"x\"\n"}}));
    QCOMPARE(messages[1].toObject(), (QJsonObject{{"role", "user"}, {"content", "user ü"}}));
  }

  void chatRequestChecks_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("error");  // -1: none
    QTest::addColumn<QByteArray>("authorization");
    QTest::newRow("blank endpoint before blank model") << " " << " " << "" << int(Kind::invalidEndpoint) << QByteArray();
    QTest::newRow("bad endpoint") << "http://a b" << "m" << "" << int(Kind::invalidEndpoint) << QByteArray();
    QTest::newRow("blank model") << "https://h" << " \n" << "k" << int(Kind::notConfigured) << QByteArray();
    QTest::newRow("blank model before the key's transport") << "http://remote.example" << "" << "k"
                                                            << int(Kind::notConfigured) << QByteArray();
    QTest::newRow("no key, no header") << "https://h" << "m" << "" << -1 << QByteArray();
    QTest::newRow("blank key, no header") << "https://h" << "m" << " \t" << -1 << QByteArray();
    QTest::newRow("https remote") << "https://h" << "m" << "k" << -1 << QByteArray("Bearer k");
    QTest::newRow("plain http loopback") << "http://127.0.0.1:11434/v1" << "m" << "k" << -1 << QByteArray("Bearer k");
    QTest::newRow("plain http mdns") << "http://box.local/v1" << "m" << "k" << -1 << QByteArray("Bearer k");
    // A key in clear text to another computer is refused before any connection.
    QTest::newRow("plain http remote with key") << "http://api.example.com/v1" << "m" << "k"
                                                << int(Kind::insecureEndpoint) << QByteArray();
    QTest::newRow("plain http lan with key") << "http://192.168.1.4:11434" << "m" << "k"
                                             << int(Kind::insecureEndpoint) << QByteArray();
    QTest::newRow("plain http remote, no key") << "http://api.example.com/v1" << "m" << "" << -1 << QByteArray();
  }
  void chatRequestChecks() {
    QFETCH(QString, endpoint);
    QFETCH(QString, model);
    QFETCH(QString, key);
    QFETCH(int, error);
    QFETCH(QByteArray, authorization);
    AIService::PreparedRequest prepared;
    const auto kind = errorKind([&] { prepared = AIService::prepareChat("s", "u", config(AIProvider::custom, endpoint, model, key), 10); });
    QCOMPARE(kind ? int(*kind) : -1, error);
    if (error < 0) {
      QCOMPARE(prepared.request.hasRawHeader("Authorization"), !authorization.isEmpty());
      QCOMPARE(prepared.request.rawHeader("Authorization"), authorization);
    }
  }

  void insecureEndpointMessage() {
    try {
      AIService::prepareChat("s", "u", config(AIProvider::custom, "http://api.example.com", "m", "k"), 10);
      QFAIL("no error");
    } catch (const ServiceError& e) {
      QVERIFY(e.errorDescription().contains("plain HTTP"));
      QVERIFY(e.errorDescription().contains("https://"));
    }
  }

  void multipartBytes() {
    const QByteArray audio("RIFF\0\x01\xff\r\n--x", 13);
    const QByteArray body = AIService::multipartBody("Lorvane-B", "whisper-1", QString(" hello, world "),
                                                     QString(" en "), audio);
    const QByteArray expected = QByteArray(
                                    "--Lorvane-B\r\n"
                                    "Content-Disposition: form-data; name=\"model\"\r\n\r\n"
                                    "whisper-1\r\n"
                                    "--Lorvane-B\r\n"
                                    "Content-Disposition: form-data; name=\"response_format\"\r\n\r\n"
                                    "json\r\n"
                                    "--Lorvane-B\r\n"
                                    "Content-Disposition: form-data; name=\"prompt\"\r\n\r\n"
                                    "hello, world\r\n"
                                    "--Lorvane-B\r\n"
                                    "Content-Disposition: form-data; name=\"language\"\r\n\r\n"
                                    "en\r\n"
                                    "--Lorvane-B\r\n"
                                    "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                                    "Content-Type: audio/wav\r\n\r\n") +
                                audio + QByteArray("\r\n--Lorvane-B--\r\n");
    QCOMPARE(body, expected);
  }

  void multipartLeavesOutBlankParts_data() {
    QTest::addColumn<std::optional<QString>>("prompt");
    QTest::addColumn<std::optional<QString>>("language");
    QTest::newRow("none") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("blank") << std::optional<QString>("   ") << std::optional<QString>("\n");
  }
  void multipartLeavesOutBlankParts() {
    QFETCH(std::optional<QString>, prompt);
    QFETCH(std::optional<QString>, language);
    const QByteArray body = AIService::multipartBody("B", "m", prompt, language, "A");
    QCOMPARE(body.count("--B\r\n"), 3);
    QVERIFY(!body.contains("name=\"prompt\""));
    QVERIFY(!body.contains("name=\"language\""));
  }

  void transcriptionChecks_data() {
    QTest::addColumn<AIProvider>("provider");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("file");  // "missing", "empty" or "audio"
    QTest::addColumn<int>("error");
    QTest::newRow("ollama before anything") << AIProvider::ollama << "" << "" << "missing" << int(Kind::notConfigured);
    QTest::newRow("apple before anything") << AIProvider::apple << "" << "" << "missing" << int(Kind::notConfigured);
    QTest::newRow("endpoint before model") << AIProvider::openAI << "" << "" << "missing" << int(Kind::invalidEndpoint);
    QTest::newRow("model before file") << AIProvider::groq << "https://h/v1" << " " << "missing"
                                       << int(Kind::notConfigured);
    QTest::newRow("missing file") << AIProvider::custom << "https://h/v1" << "w" << "missing"
                                  << int(Kind::audioUnavailable);
    QTest::newRow("zero bytes") << AIProvider::custom << "https://h/v1" << "w" << "empty" << int(Kind::audioUnavailable);
    QTest::newRow("ready") << AIProvider::openAI << "https://h/v1" << " w " << "audio" << -1;
  }
  void transcriptionChecks() {
    QFETCH(AIProvider, provider);
    QFETCH(QString, endpoint);
    QFETCH(QString, model);
    QFETCH(QString, file);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("rec.wav");
    if (file != "missing") {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      if (file == "audio") f.write("WAVDATA");
    }
    AIService::PreparedRequest prepared;
    const auto kind = errorKind([&] {
      prepared = AIService::prepareTranscription(path, model, std::nullopt, std::nullopt,
                                                 config(provider, endpoint, "chat-model", " key "), "Lorvane-X");
    });
    QCOMPARE(kind ? int(*kind) : -1, error);
    if (error < 0) {
      QCOMPARE(prepared.request.url().toString(), QStringLiteral("https://h/v1/audio/transcriptions"));
      QCOMPARE(prepared.request.rawHeader("Content-Type"), QByteArray("multipart/form-data; boundary=Lorvane-X"));
      QCOMPARE(prepared.request.rawHeader("Authorization"), QByteArray("Bearer key"));
      QCOMPARE(prepared.body, AIService::multipartBody("Lorvane-X", "w", std::nullopt, std::nullopt, "WAVDATA"));
    }
  }

  void boundaryIsFreshUpperCaseUuid() {
    const QRegularExpression form("^Lorvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    const QString a = AIService::makeBoundary();
    const QString b = AIService::makeBoundary();
    QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
    QVERIFY(a != b);
  }

  void sessions() {
    using AIService::Session;
    AIService::Sessions first(std::make_shared<VirtualScheduler>());
    AIService::Sessions second(std::make_shared<VirtualScheduler>());
    QCOMPARE(first.timeouts(Session::chat).requestMs, 45'000);
    QCOMPARE(first.timeouts(Session::chat).resourceMs, 60'000);
    QCOMPARE(first.timeouts(Session::transcription).requestMs, 120'000);
    QCOMPARE(first.timeouts(Session::transcription).resourceMs, 180'000);
    QNetworkAccessManager* chat = &first.manager(Session::chat);
    QCOMPARE(&first.manager(Session::chat), chat);  // built once
    QVERIFY(&first.manager(Session::transcription) != chat);
    QCOMPARE(chat->cache(), nullptr);  // nothing kept on disk
    QCOMPARE(first.manager(Session::transcription).cache(), nullptr);
    // Two owners share nothing: neither their managers nor their time-outs.
    QVERIFY(&second.manager(Session::chat) != chat);
    first.setTimeouts(Session::chat, {300, 400});
    QCOMPARE(first.timeouts(Session::chat).requestMs, 300);
    QCOMPARE(first.timeouts(Session::chat).resourceMs, 400);
    QCOMPARE(second.timeouts(Session::chat).requestMs, 45'000);
    QCOMPARE(first.timeouts(Session::transcription).requestMs, 120'000);
  }

  // ---- prompts ----

  void fixedPromptSizes() {
    QCOMPARE(AIService::polishPrompt().toUtf8().size(), 488);
    QCOMPARE(AIService::generatePromptStart().toUtf8().size(), 452);
    QCOMPARE(AIService::generatePromptEnd().toUtf8().size(), 341);
    QVERIFY(AIService::polishPrompt().endsWith("Destination context: "));
    QCOMPARE(AIService::testSystemPrompt(), QStringLiteral("You are a connectivity test. Reply with exactly: OK"));
    QCOMPARE(AIService::testUserMessage(), QStringLiteral("Reply with OK."));
  }

  void polishPrompt_data() {
    QTest::addColumn<ContextProfile>("profile");
    QTest::addColumn<QString>("ending");
    QTest::newRow("email") << ContextProfile::email << "Destination context: Email.";
    QTest::newRow("code") << ContextProfile::code << "Destination context: Code.";
    QTest::newRow("generic") << ContextProfile::generic << "Destination context: Generic.";
  }
  void polishPrompt() {
    QFETCH(ContextProfile, profile);
    QFETCH(QString, ending);
    const AIService::Prompt p = AIService::polishRequest(" so um hi \n", profile);
    QCOMPARE(p.system, AIService::polishPrompt() + ending.mid(QString("Destination context: ").size()));
    QVERIFY(p.system.endsWith(ending));
    QCOMPARE(p.user, QStringLiteral("<transcript>\n so um hi \n\n</transcript>"));
    QCOMPARE(p.maxTokens, 1600);
  }

  void generatePrompt_data() {
    QTest::addColumn<AIProvider>("provider");
    QTest::addColumn<std::optional<QString>>("context");
    QTest::addColumn<QString>("expectedContext");  // empty: no context block
    const QString big = repeated("abcdefghij", 2000);  // 20000 characters
    QTest::newRow("no context") << AIProvider::openAI << std::optional<QString>() << "";
    QTest::newRow("blank context") << AIProvider::openAI << std::optional<QString>(" \n\t ") << "";
    QTest::newRow("trimmed") << AIProvider::openAI << std::optional<QString>("\n  Hi Bob,\nsee you  \n") << "Hi Bob,\nsee you";
    QTest::newRow("http gets 12000") << AIProvider::groq << std::optional<QString>("  " + big) << big.left(12000);
    QTest::newRow("on-device gets 6000") << AIProvider::apple << std::optional<QString>(big) << big.left(6000);
    // Characters are user-perceived: an "e" with a combining accent is one.
    const QString accented = repeated(QString::fromUtf8("e\u0301"), 7000);
    QTest::newRow("graphemes, not code units") << AIProvider::apple << std::optional<QString>(accented)
                                               << accented.left(12000);
  }
  void generatePrompt() {
    QFETCH(AIProvider, provider);
    QFETCH(std::optional<QString>, context);
    QFETCH(QString, expectedContext);
    const AIService::Prompt p = AIService::generateRequest("write hi", context, ContextProfile::chat, provider, "Ada L");
    QCOMPARE(p.system, AIService::generatePromptStart() + "Ada L" + AIService::generatePromptEnd() + "Chat.");
    QString user = "<instruction>\nwrite hi\n</instruction>";
    if (!expectedContext.isEmpty()) user += "\n<context>\n" + expectedContext + "\n</context>";
    QCOMPARE(p.user, user);
    QCOMPARE(p.maxTokens, 1600);
  }

  void stripWrappingFence_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("plain") << "  Hello.\n" << "Hello.";
    QTest::newRow("fence with language") << "```swift\nlet x = 1\n```" << "let x = 1";
    QTest::newRow("closing fence with spaces") << "```\nline\n  ```  " << "line";
    QTest::newRow("single-line fence stays") << "```code```" << "```code```";
    QTest::newRow("no closing fence line") << "```text\nbody ```" << "body ```";
    QTest::newRow("inner lines kept") << "```\na\n\nb\n```" << "a\n\nb";
    QTest::newRow("final_text tags") << "<final_text>\nHi there\n</final_text>" << "Hi there";
    QTest::newRow("tags in other case") << "<FINAL_TEXT>Hi</Final_Text>" << "Hi";
    QTest::newRow("opening tag only") << "<output_text> Hi" << "Hi";
    QTest::newRow("closing tag only stays") << "Hi</final_text>" << "Hi</final_text>";
    QTest::newRow("fence then tag") << "```\n<edited_text>Hi</edited_text>\n```" << "Hi";
    QTest::newRow("one tag only") << "<rewritten_text><final_text>x</final_text></rewritten_text>"
                                  << "<final_text>x</final_text>";
    QTest::newRow("only a fence") << "```\n```" << "";
  }
  void stripWrappingFence() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(AIService::stripWrappingFence(input), output);
  }

  void fillPlaceholders_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("output");
    QTest::newRow("your name") << "Best,\n[Your Name]" << "Ada Lovelace" << "Best,\nAda Lovelace";
    QTest::newRow("forms and cases") << "[YOUR FULL NAME] [my name] [Sender's Name] [senders name] [sender name]"
                                     << "Ada" << "Ada Ada Ada Ada Ada";
    QTest::newRow("date line removed") << "Hi,\n  [Date]  \nThanks" << "Ada" << "Hi,\nThanks";
    QTest::newRow("bracket inside a line stays") << "See you on [Date] then." << "Ada" << "See you on [Date] then.";
    QTest::newRow("trimmed") << "\n[Company]\nHello\n" << "Ada" << "Hello";
    // The name goes in as written, never read as a replacement template.
    QTest::newRow("dollar in name") << "From [Your Name]" << "Jo $1 $0" << "From Jo $1 $0";
    QTest::newRow("backslash in name") << "From [Your Name]" << "Jo\\n \\\\ B" << "From Jo\\n \\\\ B";
  }
  void fillPlaceholders() {
    QFETCH(QString, input);
    QFETCH(QString, name);
    QFETCH(QString, output);
    QCOMPARE(AIService::fillPlaceholders(input, name), output);
  }

  void readsOK_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("ok.") << "ok." << true;
    QTest::newRow("Ok! spaced") << "  Ok!\n" << true;
    QTest::newRow("quoted") << "\"OK\"" << true;
    QTest::newRow("bold") << "**OK**" << true;
    QTest::newRow("not ok") << "not ok" << false;
    QTest::newRow("token") << "token" << false;
    QTest::newRow("OK with words") << "OK, I'm here" << false;
    QTest::newRow("okay") << "okay" << false;
    QTest::newRow("empty") << "" << false;
  }
  void readsOK() {
    QFETCH(QString, answer);
    QFETCH(bool, ok);
    QCOMPARE(AIService::readsOK(answer), ok);
  }

  void availabilityTexts_data() {
    QTest::addColumn<LanguageModel::Availability>("availability");
    QTest::addColumn<QString>("text");
    QTest::newRow("available") << LanguageModel::Availability::available
                               << "Apple Intelligence is ready on this computer.";
    QTest::newRow("not eligible") << LanguageModel::Availability::deviceNotEligible
                                  << "This computer doesn’t support Apple Intelligence.";
    QTest::newRow("not enabled") << LanguageModel::Availability::appleIntelligenceNotEnabled
                                 << "Turn on Apple Intelligence in System Settings > Apple Intelligence & Siri.";
    QTest::newRow("not ready") << LanguageModel::Availability::modelNotReady
                               << "The on-device model isn’t ready yet. It may still be downloading.";
    QTest::newRow("other") << LanguageModel::Availability::unavailableOther
                           << "Apple Intelligence isn’t available right now.";
  }
  void availabilityTexts() {
    QFETCH(LanguageModel::Availability, availability);
    QFETCH(QString, text);
    QCOMPARE(AIService::appleIntelligenceAvailabilityDescription(availability), text);
  }

  void linuxModelIsNeverAvailable() {
    UnavailableLanguageModel model;
    QCOMPARE(AIService::appleIntelligenceAvailabilityDescription(model),
             QStringLiteral("This computer doesn’t support Apple Intelligence."));
    auto shared = std::make_shared<UnavailableLanguageModel>();
    try {
      TestSupport::awaitTask(AIService::completeOnDevice("s", "u", 10, onDevice(shared)));
      QFAIL("no error");
    } catch (const ServiceError& e) {
      QCOMPARE(e.kind(), Kind::appleIntelligenceUnavailable);
      QCOMPARE(e.errorDescription(), QStringLiteral("This computer doesn’t support Apple Intelligence."));
    }
  }

  // ---- the on-device path and the operations over it ----

  void onDeviceOutcomes_data() {
    QTest::addColumn<LanguageModel::Availability>("availability");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("result");  // the returned text, or the error's message
    QTest::addColumn<int>("requests");
    QTest::newRow("switched off: no session") << LanguageModel::Availability::appleIntelligenceNotEnabled
                                              << std::optional<QString>("x")
                                              << "Turn on Apple Intelligence in System Settings > Apple Intelligence & Siri."
                                              << 0;
    QTest::newRow("model fails") << LanguageModel::Availability::available << std::optional<QString>()
                                 << "Apple Intelligence couldn’t complete the request: guardrail" << 1;
    QTest::newRow("blank answer") << LanguageModel::Availability::available << std::optional<QString>(" \n ")
                                  << "The AI returned an empty response." << 1;
    QTest::newRow("answer trimmed") << LanguageModel::Availability::available << std::optional<QString>("\n Hi \n")
                                    << "Hi" << 1;
  }
  void onDeviceOutcomes() {
    QFETCH(LanguageModel::Availability, availability);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, result);
    QFETCH(int, requests);
    auto model = std::make_shared<FakeLanguageModel>();
    model->state = availability;
    model->answer = answer;
    model->failure = "guardrail";
    QString got;
    try {
      got = TestSupport::awaitTask(AIService::completeOnDevice("sys", "usr", 77, onDevice(model)));
    } catch (const ServiceError& e) {
      got = e.errorDescription();
    }
    QCOMPARE(got, result);
    QCOMPARE(model->requests.size(), requests);
    if (requests) {
      QCOMPARE(model->requests[0].instructions, QStringLiteral("sys"));
      QCOMPARE(model->requests[0].prompt, QStringLiteral("usr"));
      QCOMPARE(model->requests[0].temperature, 0.2);
      QCOMPARE(model->requests[0].maximumResponseTokens, 77);
    }
  }

  void polishOnDevice() {
    auto model = std::make_shared<FakeLanguageModel>();
    model->answer = "```\n<final_text>Hello there.</final_text>\n```";
    const QString out = TestSupport::awaitTask(
        AIService::polish("hello there", ContextProfile::email, config(AIProvider::apple, "", ""), onDevice(model)));
    QCOMPARE(out, QStringLiteral("Hello there."));
    QCOMPARE(model->requests.size(), 1);
    QCOMPARE(model->requests[0].instructions, AIService::polishRequest("hello there", ContextProfile::email).system);
    QCOMPARE(model->requests[0].prompt, QStringLiteral("<transcript>\nhello there\n</transcript>"));
    QCOMPARE(model->requests[0].maximumResponseTokens, 1600);
  }

  void generateOnDeviceFillsTheName() {
    auto model = std::make_shared<FakeLanguageModel>();
    model->answer = "<final_text>Thanks!\n[Date]\n[Your Name]</final_text>";
    auto account = std::make_shared<FixedSystemAccount>("Jo $1 \\ Doe");
    const QString out = TestSupport::awaitTask(AIService::generate("thank bob", QString(repeated("c", 7000)),
                                                           ContextProfile::chat, config(AIProvider::apple, "", ""),
                                                           AIService::Services{model, account, offlineSessions()}));
    QCOMPARE(out, QStringLiteral("Thanks!\nJo $1 \\ Doe"));
    QVERIFY(model->requests[0].instructions.contains("The user's name is Jo $1 \\ Doe. Never write"));
    QCOMPARE(model->requests[0].prompt,
             "<instruction>\nthank bob\n</instruction>\n<context>\n" + repeated("c", 6000) + "\n</context>");
    QCOMPARE(account->reads, 2);  // read for the prompt and again for the placeholders
  }

  void connectionTest_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("result");
    QTest::newRow("OK") << " OK. " << "OK.";
    QTest::newRow("lower case") << "ok" << "ok";
    QTest::newRow("fenced OK is not unwrapped") << "```\nOK\n```" << "The AI response couldn’t be read.";
    QTest::newRow("not ok") << "not ok" << "The AI response couldn’t be read.";
    QTest::newRow("token") << "token" << "The AI response couldn’t be read.";
  }
  void connectionTest() {
    QFETCH(QString, answer);
    QFETCH(QString, result);
    auto model = std::make_shared<FakeLanguageModel>();
    model->answer = answer;
    QString got;
    try {
      got = TestSupport::awaitTask(AIService::test(config(AIProvider::apple, "", ""), onDevice(model)));
    } catch (const ServiceError& e) {
      got = e.errorDescription();
    }
    QCOMPARE(got, result);
    QCOMPARE(model->requests[0].instructions, AIService::testSystemPrompt());
    QCOMPARE(model->requests[0].prompt, AIService::testUserMessage());
    QCOMPARE(model->requests[0].maximumResponseTokens, 512);
  }
};

QTEST_GUILESS_MAIN(TestAIService)
#include "tst_aiservice.moc"
