// The AI settings in the model: derived state, the request record, the key, provider
// switching and the connection test (on-device fake and a loopback HTTP server).
#include <QSignalSpy>
#include <QtTest>

#include "core/pipeline/AIKeychain.h"
#include "support/AwaitTask.h"
#include "support/ModelFixture.h"
#include "support/RecordingHttpServer.h"

Q_DECLARE_METATYPE(AIProvider)

namespace {
const QString service = QString::fromUtf16(AIKeychain::service);

QByteArray chatAnswer(const QByteArray& content) {
  return "{\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":\"" + content + "\"}}]}";
}
}  // namespace

class TestAppModelAI : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { f_ = std::make_unique<ModelFixture>(); }
  void cleanup() { f_.reset(); }

  void appleFollowsTheOnDeviceModel() {
    f_->defaults->setString("aiProvider", "apple");  // a profile that chose it keeps it
    AppModel& m = f_->build();
    QCOMPARE(m.aiProvider(), AIProvider::apple);
    QVERIFY(!m.aiConfigured());
    QVERIFY(m.aiRunsOnDevice());
    QVERIFY(!m.aiConfiguration());
    f_->languageModel->state = LanguageModel::Availability::available;
    QVERIFY(m.aiConfigured());
    const auto c = m.aiConfiguration();
    QVERIFY(c);
    QCOMPARE(c->provider, AIProvider::apple);
    QCOMPARE(c->endpoint, QString());
    QCOMPARE(c->model, QStringLiteral("Apple Intelligence"));
    QCOMPARE(c->apiKey, QString());
    // Provider transcription is never the on-device model's.
    m.setAITranscriptionModel("whisper-1");
    QVERIFY(!m.providerTranscriptionActive());
    QVERIFY(!m.aiReady());
    m.setAIPolishEnabled(true);
    QVERIFY(m.aiReady());
  }

  void configured_data() {
    QTest::addColumn<AIProvider>("provider");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("onDevice");
    QTest::newRow("remote with key") << AIProvider::openAI << "https://api.openai.com/v1" << "gpt" << QByteArray("k") << true << false;
    QTest::newRow("surrounding blanks") << AIProvider::openAI << "  https://api.openai.com/v1 " << " gpt\n" << QByteArray("k") << true << false;
    QTest::newRow("remote without key") << AIProvider::custom << "https://llm.example.com/v1" << "m" << QByteArray() << false << false;
    QTest::newRow("local without key") << AIProvider::custom << "http://localhost:8080/v1" << "m" << QByteArray() << true << true;
    QTest::newRow("ollama local") << AIProvider::ollama << "http://127.0.0.1:11434/v1" << "llama3" << QByteArray() << true << true;
    QTest::newRow("blank endpoint") << AIProvider::openAI << " " << "gpt" << QByteArray("k") << false << false;
    QTest::newRow("blank model") << AIProvider::groq << "https://api.groq.com/openai/v1" << "\t" << QByteArray("k") << false << false;
    QTest::newRow("empty key") << AIProvider::groq << "https://api.groq.com/openai/v1" << "m" << QByteArray("") << false << false;
  }

  void configured() {
    QFETCH(AIProvider, provider);
    QFETCH(QString, endpoint);
    QFETCH(QString, model);
    QFETCH(QByteArray, key);
    QFETCH(bool, configured);
    QFETCH(bool, onDevice);
    if (!key.isNull()) f_->secrets->put(service, AIKeychain::account(provider), key);
    f_->defaults->setString("aiProvider", toRaw(provider));
    AppModel& m = f_->build();
    m.setAIEndpoint(endpoint);
    m.setAIModel(model);
    QCOMPARE(m.aiConfigured(), configured);
    QCOMPARE(m.aiRunsOnDevice(), onDevice);
    const auto c = m.aiConfiguration();
    QCOMPARE(c.has_value(), configured);
    if (c) {
      QCOMPARE(c->provider, provider);
      QCOMPARE(c->endpoint, Text::trimmed(endpoint));
      QCOMPARE(c->model, Text::trimmed(model));
      QCOMPARE(c->apiKey, QString::fromUtf8(key));
    }
  }

  void configurationReadsTheKeyringEachTime() {
    f_->secrets->put(service, "api-key.openAI", "k1");
    f_->defaults->setString("aiProvider", "openAI");
    AppModel& m = f_->build();
    const int reads = f_->secrets->reads;
    QCOMPARE(m.aiConfiguration()->apiKey, QStringLiteral("k1"));
    f_->secrets->put(service, "api-key.openAI", " k2 ");
    QCOMPARE(m.aiConfiguration()->apiKey, QStringLiteral(" k2 "));  // as stored
    QCOMPARE(f_->secrets->reads, reads + 2);
  }

  void providerTranscription_data() {
    QTest::addColumn<AIProvider>("provider");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("active");
    QTest::newRow("openAI") << AIProvider::openAI << true << "whisper-1" << true;
    QTest::newRow("groq") << AIProvider::groq << true << "whisper-large-v3-turbo" << true;
    QTest::newRow("custom") << AIProvider::custom << true << "w" << true;
    QTest::newRow("switched off") << AIProvider::openAI << false << "whisper-1" << false;
    QTest::newRow("blank model") << AIProvider::openAI << true << "  " << false;
    QTest::newRow("ollama") << AIProvider::ollama << true << "whisper" << false;
  }

  void providerTranscription() {
    QFETCH(AIProvider, provider);
    QFETCH(bool, enabled);
    QFETCH(QString, model);
    QFETCH(bool, active);
    f_->defaults->setString("aiProvider", toRaw(provider));
    f_->secrets->put(service, AIKeychain::account(provider), "key");
    AppModel& m = f_->build();
    m.setAIEndpoint("http://localhost:1/v1");
    m.setAITranscriptionEnabled(enabled);
    m.setAITranscriptionModel(model);
    QVERIFY(m.aiConfigured());
    QCOMPARE(m.providerTranscriptionActive(), active);
    QCOMPARE(m.aiReady(), active);  // no other feature is on
  }

  void triggerDisplay_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "generate" << "generate";
    QTest::newRow("two words with blanks") << "  write this  " << "write";
    QTest::newRow("comma stays") << "compose, please" << "compose,";
    QTest::newRow("blank") << " \n\t" << "generate";
    QTest::newRow("no-break space separates") << "make\u00a0it" << "make";
    QTest::newRow("astral letters") << "\U0001D400\U0001D401 x" << "\U0001D400\U0001D401";
  }

  void triggerDisplay() {
    QFETCH(QString, trigger);
    QFETCH(QString, shown);
    AppModel& m = f_->build();
    m.setAIGenerateTrigger(trigger);
    QCOMPARE(m.generateTriggerDisplay(), shown);
  }

  void keyStateAndSaving() {
    f_->defaults->setString("aiProvider", "apple");  // a profile that chose it keeps it
    AppModel& m = f_->build();
    const int reads = f_->secrets->reads;
    m.refreshAIKeyState();
    QCOMPARE(f_->secrets->reads, reads);  // apple never asks the keyring
    QCOMPARE(m.saveAIKey("sk-1"), false);
    QCOMPARE(f_->secrets->saves, 0);

    m.selectAIProvider(AIProvider::openAI);
    QCOMPARE(m.aiKeyConfigured(), false);
    QCOMPARE(m.saveAIKey(" \n "), false);
    QCOMPARE(f_->secrets->saves, 0);
    QSignalSpy spy(&m, &AppModel::aiKeyConfiguredChanged);
    QCOMPARE(m.saveAIKey("  sk-1 \n"), true);
    QCOMPARE(f_->secrets->item(service, "api-key.openAI"), std::optional(QByteArray("sk-1")));
    QCOMPARE(m.aiKeyConfigured(), true);
    QCOMPARE(spy.count(), 1);

    // A refused store reports false; the state is read again all the same.
    f_->secrets->failSaves = true;
    f_->secrets->items.clear();
    QCOMPARE(m.saveAIKey("sk-2"), false);
    QCOMPARE(m.aiKeyConfigured(), false);
  }

  void selectingTheCurrentProviderDoesNothing() {
    AppModel& m = f_->build();
    m.selectAIProvider(AIProvider::groq);
    const int saves = f_->defaults->saves;
    QSignalSpy spy(&m, &AppModel::aiStateChanged);
    m.selectAIProvider(AIProvider::groq);
    QCOMPARE(f_->defaults->saves, saves);
    QCOMPARE(spy.count(), 0);
  }

  void switchingKeepsEachProvidersSettings() {
    f_->defaults->setString("aiProvider", "openAI");
    AppModel& m = f_->build();
    m.setAIEndpoint(" https://api.openai.com/v1 ");
    m.setAIModel("gpt-4.1 ");
    m.setAITranscriptionModel(" whisper-1");
    m.selectAIProvider(AIProvider::groq);
    // First visit: the provider's defaults.
    QCOMPARE(m.aiEndpoint(), AIProviders::defaults(AIProvider::groq).endpoint);
    QCOMPARE(m.aiModel(), AIProviders::defaults(AIProvider::groq).chatModel);
    QCOMPARE(m.aiTranscriptionModel(), QStringLiteral("whisper-large-v3-turbo"));
    QCOMPARE(f_->defaults->stringValue("aiProvider"), std::optional<QString>("groq"));
    m.setAIModel("llama-x");
    m.selectAIProvider(AIProvider::openAI);
    QCOMPARE(m.aiEndpoint(), QStringLiteral(" https://api.openai.com/v1 "));
    QCOMPARE(m.aiModel(), QStringLiteral("gpt-4.1 "));
    QCOMPARE(m.aiTranscriptionModel(), QStringLiteral(" whisper-1"));
    QCOMPARE(m.aiProviderConfigs().value("groq").model, QStringLiteral("llama-x"));

    // Apple leaves the fields as they were; leaving it again stores only its transcription model.
    m.selectAIProvider(AIProvider::apple);
    QCOMPARE(m.aiEndpoint(), QStringLiteral(" https://api.openai.com/v1 "));
    QCOMPARE(m.aiTranscriptionModel(), QString());
    m.setAITranscriptionModel("on-device");
    m.selectAIProvider(AIProvider::custom);
    QVERIFY(!m.aiProviderConfigs().contains("apple"));
    QCOMPARE(m.aiTranscriptionModels().value("apple"), QStringLiteral("on-device"));
    QCOMPARE(m.aiEndpoint(), AIProviders::defaults(AIProvider::custom).endpoint);
    QCOMPARE(m.aiTranscriptionModel(), QStringLiteral("whisper-1"));
  }

  void switchingRefreshesTheKeyState() {
    f_->secrets->put(service, "api-key.groq", "gk");
    AppModel& m = f_->build();
    m.selectAIProvider(AIProvider::groq);
    QCOMPARE(m.aiKeyConfigured(), true);
    m.selectAIProvider(AIProvider::openAI);
    QCOMPARE(m.aiKeyConfigured(), false);
    // Keys stay where they are.
    QCOMPARE(f_->secrets->item(service, "api-key.groq"), std::optional(QByteArray("gk")));
  }

  void connectionTestOnDevice() {
    f_->defaults->setString("aiProvider", "apple");  // a profile that chose it keeps it
    AppModel& m = f_->build();
    QCOMPARE(TestSupport::awaitTask(m.testAIConnection()), QStringLiteral("This computer doesn’t support Apple Intelligence."));
    QVERIFY(f_->languageModel->requests.isEmpty());
    f_->languageModel->state = LanguageModel::Availability::available;
    f_->languageModel->answer = QStringLiteral(" OK. ");
    QCOMPARE(TestSupport::awaitTask(m.testAIConnection()), QStringLiteral("Connected to Apple Intelligence: OK."));
    QCOMPARE(f_->languageModel->requests.size(), 1);
    f_->languageModel->answer = std::nullopt;
    f_->languageModel->failure = QStringLiteral("guardrail");
    QCOMPARE(TestSupport::awaitTask(m.testAIConnection()),
             AIService::ServiceError::appleIntelligence("guardrail").errorDescription());
    QCOMPARE(m.errorMessage(), std::nullopt);
  }

  void connectionTestOverHTTP() {
    RecordingServer server;
    QVERIFY(server.listen());
    f_->defaults->setString("aiProvider", "custom");
    AppModel& m = f_->build();
    // A remote endpoint without a key is not tried.
    m.setAIEndpoint("https://llm.example.com/v1");
    m.setAIModel("  test-model ");
    QCOMPARE(TestSupport::awaitTask(m.testAIConnection()), QStringLiteral("Add an endpoint, model, and key first."));
    QVERIFY(server.requests.isEmpty());
    // A loopback endpoint needs no key.
    f_->defaults->setString("aiProvider", "ollama");
    AppModel& local = f_->build();
    local.setAIEndpoint(" http://localhost:" + QString::number(server.port()) + "/v1 ");
    local.setAIModel("  test-model ");
    server.script.append({200, chatAnswer("OK")});
    QCOMPARE(TestSupport::awaitTask(local.testAIConnection()), QStringLiteral("Connected to test-model: OK"));
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests[0].path, QByteArray("/v1/chat/completions"));
    QCOMPARE(server.requests[0].headerCount("Authorization"), 0);

    server.script.append({401, "{\"error\":{\"message\":\"bad key\"}}"});
    QCOMPARE(TestSupport::awaitTask(local.testAIConnection()),
             AIService::ServiceError::http(401, "bad key").errorDescription());
    server.script.append({200, chatAnswer("I cannot comply")});
    QCOMPARE(TestSupport::awaitTask(local.testAIConnection()),
             AIService::ServiceError::of(AIService::ServiceError::Kind::malformedResponse).errorDescription());
  }

  void connectionTestSurvivesTheModel() {
    RecordingServer server;
    QVERIFY(server.listen());
    f_->defaults->setString("aiProvider", "ollama");
    AppModel& m = f_->build();
    m.setAIEndpoint(server.base() + "/v1");
    m.setAIModel("test-model");
    server.script.append({200, chatAnswer("OK"), 50});
    QCoro::Task<QString> task = m.testAIConnection();
    f_->model.reset();
    QCOMPARE(TestSupport::awaitTask(std::move(task)), QStringLiteral("Connected to test-model: OK"));
  }

 private:
  std::unique_ptr<ModelFixture> f_;
};

QTEST_GUILESS_MAIN(TestAppModelAI)
#include "tst_appmodelai.moc"
