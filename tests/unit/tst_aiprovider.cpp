// Providers, their stored form and defaults, and the per-provider key store.
#include <QJsonDocument>
#include <QtTest>

#include "core/pipeline/AIKeychain.h"
#include "core/pipeline/AIProvider.h"
#include "fakes/MemorySecretStore.h"

Q_DECLARE_METATYPE(AIProvider)
Q_DECLARE_METATYPE(std::optional<AIProvider>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {
const QString service = QStringLiteral("dev.tembric.lorvane.ai");
}

class TestAIProvider : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void rawValues_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<std::optional<AIProvider>>("provider");
    QTest::newRow("apple") << "apple" << std::optional(AIProvider::apple);
    QTest::newRow("openAI") << "openAI" << std::optional(AIProvider::openAI);
    QTest::newRow("groq") << "groq" << std::optional(AIProvider::groq);
    QTest::newRow("ollama") << "ollama" << std::optional(AIProvider::ollama);
    QTest::newRow("custom") << "custom" << std::optional(AIProvider::custom);
    QTest::newRow("other case OpenAI") << "OpenAI" << std::optional<AIProvider>();
    QTest::newRow("other case Groq") << "Groq" << std::optional<AIProvider>();
    QTest::newRow("lower openai") << "openai" << std::optional<AIProvider>();
    QTest::newRow("empty") << "" << std::optional<AIProvider>();
    QTest::newRow("padded") << " groq" << std::optional<AIProvider>();
  }
  void rawValues() {
    QFETCH(QString, raw);
    QFETCH(std::optional<AIProvider>, provider);
    QCOMPARE(fromRaw<AIProvider>(raw), provider);
    if (provider) QCOMPARE(toRaw(*provider), raw);
  }

  void displayNamesInOrder() {
    QStringList names;
    for (AIProvider p : allAIProviders) names << AIProviders::displayName(p);
    QCOMPARE(names, (QStringList{"Apple Intelligence", "OpenAI", "Groq", "Ollama", "Custom"}));
  }

  void defaults_data() {
    QTest::addColumn<AIProvider>("provider");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("chatModel");
    QTest::addColumn<QString>("transcriptionModel");
    QTest::newRow("apple") << AIProvider::apple << false << "" << "" << "";
    QTest::newRow("openAI") << AIProvider::openAI << true << "https://api.openai.com/v1" << "gpt-4.1-mini"
                            << "whisper-1";
    QTest::newRow("groq") << AIProvider::groq << true << "https://api.groq.com/openai/v1" << "openai/gpt-oss-120b"
                          << "whisper-large-v3-turbo";
    QTest::newRow("ollama") << AIProvider::ollama << true << "http://127.0.0.1:11434/v1" << "llama3.2" << "";
    QTest::newRow("custom") << AIProvider::custom << true << "" << "" << "whisper-1";
  }
  void defaults() {
    QFETCH(AIProvider, provider);
    QFETCH(bool, applied);
    QFETCH(QString, endpoint);
    QFETCH(QString, chatModel);
    QFETCH(QString, transcriptionModel);
    const AIProviders::Defaults d = AIProviders::defaults(provider);
    QCOMPARE(d.hasEndpointDefaults, applied);
    QCOMPARE(d.endpoint, endpoint);
    QCOMPARE(d.chatModel, chatModel);
    QCOMPARE(d.transcriptionModel, transcriptionModel);
  }

  void configFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("model");
    QTest::newRow("both") << QByteArray("{\"endpoint\":\"https://x/v1\",\"model\":\"m\"}") << true << "https://x/v1" << "m";
    QTest::newRow("extra member") << QByteArray("{\"model\":\"m\",\"endpoint\":\"e\",\"apiKey\":\"k\"}") << true << "e" << "m";
    QTest::newRow("empty strings") << QByteArray("{\"endpoint\":\"\",\"model\":\"\"}") << true << "" << "";
    QTest::newRow("only endpoint") << QByteArray("{\"endpoint\":\"e\"}") << false << "" << "";
    QTest::newRow("only model") << QByteArray("{\"model\":\"m\"}") << false << "" << "";
    QTest::newRow("model not a string") << QByteArray("{\"endpoint\":\"e\",\"model\":3}") << false << "" << "";
    QTest::newRow("endpoint null") << QByteArray("{\"endpoint\":null,\"model\":\"m\"}") << false << "" << "";
    QTest::newRow("array") << QByteArray("[\"e\",\"m\"]") << false << "" << "";
    QTest::newRow("not json") << QByteArray("endpoint=e") << false << "" << "";
  }
  void configFromJson() {
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const auto config = AIProviderConfig::fromJson(json);
    QCOMPARE(config.has_value(), decodes);
    if (decodes) {
      QFETCH(QString, endpoint);
      QFETCH(QString, model);
      QCOMPARE(config->endpoint, endpoint);
      QCOMPARE(config->model, model);
    }
  }

  void configRoundTrip() {
    const AIProviderConfig config{"http://127.0.0.1:11434/v1", "llama3.2"};
    const QByteArray json = QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact);
    const QByteArray expected = "{\"endpoint\":\"http://127.0.0.1:11434/v1\",\"model\":\"llama3.2\"}";
    QCOMPARE(json, expected);
    QCOMPARE(AIProviderConfig::fromJson(json), std::optional(config));
    const AIProviderConfig other{"http://127.0.0.1:11434/v1", "llama3.1"};
    QVERIFY(!(config == other));
  }

  // ---- key store ----

  void accountUsesRawValueExactly() {
    QCOMPARE(AIKeychain::account(AIProvider::openAI), QStringLiteral("api-key.openAI"));
    const SecretQuery q = AIKeychain::baseQuery(QStringLiteral("api-key.groq"));
    QCOMPARE(q.service, service);
    QCOMPARE(q.account, QStringLiteral("api-key.groq"));
    MemorySecretStore store;
    QVERIFY(AIKeychain::save(store, "sk-1", AIProvider::openAI));
    QCOMPARE(store.item(service, "api-key.openAI"), std::optional(QByteArray("sk-1")));
    QCOMPARE(AIKeychain::read(store, "api-key.openai"), std::optional<QString>());
  }

  void saveReplacesAndKeepsProvidersApart() {
    MemorySecretStore store;
    QVERIFY(AIKeychain::save(store, "first", AIProvider::openAI));
    QVERIFY(AIKeychain::save(store, "second", AIProvider::openAI));
    QVERIFY(AIKeychain::save(store, "gsk-ü", AIProvider::groq));
    QCOMPARE(store.items.size(), 2);
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>("second"));
    QCOMPARE(AIKeychain::read(store, "api-key.groq"), std::optional<QString>("gsk-ü"));
    QCOMPARE(store.item(service, "api-key.groq"), std::optional(QString("gsk-ü").toUtf8()));
    QVERIFY(AIKeychain::deleteKey(store, AIProvider::openAI));
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>());
    QCOMPARE(AIKeychain::read(store, "api-key.groq"), std::optional<QString>("gsk-ü"));
    QVERIFY(AIKeychain::deleteKey(store, AIProvider::openAI));  // a missing item is not an error
  }

  // A removal the keyring refuses is reported, and the key stays where it was.
  void failedDeleteIsReported() {
    MemorySecretStore store;
    QVERIFY(AIKeychain::save(store, "sk-1", AIProvider::groq));
    store.failRemoves = true;
    QVERIFY(!AIKeychain::deleteKey(store, AIProvider::groq));
    QCOMPARE(AIKeychain::read(store, "api-key.groq"), std::optional<QString>("sk-1"));
    QVERIFY(!AIKeychain::deleteKey(store, AIProvider::openAI));  // refused, though nothing was stored
    store.failRemoves = false;
    store.unavailable = true;
    QVERIFY(!AIKeychain::deleteKey(store, AIProvider::groq));
  }

  // A replacement the keyring refuses must not cost the user the key they had.
  void failedSaveKeepsPreviousKey() {
    MemorySecretStore store;
    QVERIFY(AIKeychain::save(store, "old", AIProvider::custom));
    store.failSaves = true;
    QVERIFY(!AIKeychain::save(store, "new", AIProvider::custom));
    QCOMPARE(AIKeychain::read(store, "api-key.custom"), std::optional<QString>("old"));
  }

  void readRejectsBytesThatAreNotUtf8() {
    MemorySecretStore store;
    store.put(service, "api-key.openAI", QByteArray("\xff\xfe key"));
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>());
    store.put(service, "api-key.openAI", QByteArray());
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>(""));
  }

  void migrateLegacyKey_data() {
    QTest::addColumn<AIProvider>("provider");
    QTest::addColumn<std::optional<QByteArray>>("legacy");
    QTest::addColumn<std::optional<QByteArray>>("existing");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<std::optional<QByteArray>>("expectedLegacy");
    QTest::addColumn<std::optional<QByteArray>>("expectedKey");
    using B = std::optional<QByteArray>;
    QTest::newRow("copies and removes") << AIProvider::openAI << B("sk-legacy") << B() << false << B() << B("sk-legacy");
    QTest::newRow("apple leaves it") << AIProvider::apple << B("sk-legacy") << B() << false << B("sk-legacy") << B();
    QTest::newRow("provider has key") << AIProvider::groq << B("sk-legacy") << B("gsk-own") << false << B()
                                      << B("gsk-own");
    QTest::newRow("provider has empty key") << AIProvider::groq << B("sk-legacy") << B("") << false << B() << B("");
    QTest::newRow("empty legacy stays") << AIProvider::openAI << B("") << B() << false << B("") << B();
    QTest::newRow("no legacy") << AIProvider::openAI << B() << B() << false << B() << B();
    // The copy failed: the only copy of the key must stay where it was.
    QTest::newRow("failed copy keeps legacy") << AIProvider::openAI << B("sk-legacy") << B() << true
                                              << B("sk-legacy") << B();
  }
  void migrateLegacyKey() {
    QFETCH(AIProvider, provider);
    QFETCH(std::optional<QByteArray>, legacy);
    QFETCH(std::optional<QByteArray>, existing);
    QFETCH(bool, saveFails);
    QFETCH(std::optional<QByteArray>, expectedLegacy);
    QFETCH(std::optional<QByteArray>, expectedKey);
    MemorySecretStore store;
    const QString account = provider == AIProvider::apple ? "api-key.apple" : AIKeychain::account(provider);
    if (legacy) store.put(service, "api-key", *legacy);
    if (existing) store.put(service, account, *existing);
    store.failSaves = saveFails;
    AIKeychain::migrateLegacyKey(store, provider);
    QCOMPARE(store.item(service, "api-key"), expectedLegacy);
    QCOMPARE(store.item(service, account), expectedKey);
  }

  void unavailableKeyringReadsNothingAndSavesFail() {
    MemorySecretStore store;
    store.unavailable = true;
    QVERIFY(!AIKeychain::save(store, "sk", AIProvider::openAI));
    QCOMPARE(AIKeychain::read(store, "api-key.openAI"), std::optional<QString>());
    AIKeychain::migrateLegacyKey(store, AIProvider::openAI);
    QVERIFY(store.items.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestAIProvider)
#include "tst_aiprovider.moc"
