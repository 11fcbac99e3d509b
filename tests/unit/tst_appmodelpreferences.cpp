// The preferences: what loading reads, migrates and writes back, what one save writes, and
// the editors that save by themselves.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "core/pipeline/AIKeychain.h"
#include "core/pipeline/Cleanup.h"
#include "support/ModelFixture.h"

namespace {
using Values = QHash<QString, DefaultsValue>;

const QStringList legacyKeys{"triggerSource", "holdToTalk", "shortcutKeyCode", "shortcutModifiers"};

ShortcutBinding keyBinding(quint16 keyCode, qint64 modifiers) {
  return ShortcutBinding{keyCode, ShortcutKeyNames::name(keyCode), ShortcutModifiers(modifiers), ShortcutBindingKind::key,
                         std::nullopt, std::nullopt};
}

QString describe(const ShortcutConfiguration& c) { return QString::fromUtf8(c.toJsonData()); }
}  // namespace

Q_DECLARE_METATYPE(ShortcutConfiguration)
Q_DECLARE_METATYPE(AIProvider)
Q_DECLARE_METATYPE(ContextMode)
Q_DECLARE_METATYPE(ContextProfile)

class TestAppModelPreferences : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { f_ = std::make_unique<ModelFixture>(); }
  void cleanup() { f_.reset(); }

  void emptyStoreWritesTwoKeys() {
    AppModel& m = f_->build();
    QStringList keys = f_->defaults->keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"aiGenerateEnabled", "shortcutConfiguration"}));
    QCOMPARE(*f_->defaults->dataValue("shortcutConfiguration"), ShortcutConfiguration::defaultConfiguration().toJsonData());
    QCOMPARE(f_->defaults->boolValue("aiGenerateEnabled"), std::optional(false));
    QCOMPARE(f_->defaults->saves, 1);  // both write-backs in one save
    // The provider that runs on this computer, as Ollama installs it.
    QCOMPARE(m.aiProvider(), AIProvider::ollama);
    QCOMPARE(m.aiEndpoint(), QStringLiteral("http://127.0.0.1:11434/v1"));
    QCOMPARE(m.aiModel(), QStringLiteral("llama3.2"));
    QCOMPARE(m.aiTranscriptionModel(), QString());
  }

  void validStoreWritesNothing() {
    f_->defaults->setData("shortcutConfiguration", ShortcutConfiguration::disabled().toJsonData());
    f_->defaults->setBool("aiGenerateEnabled", true);
    f_->defaults->setString("triggerSource", "shortcut");
    f_->defaults->setInteger("shortcutKeyCode", 49);
    const Values before = f_->defaults->values;
    AppModel& m = f_->build();
    QCOMPARE(f_->defaults->values.keys().size(), before.size());
    for (auto it = before.begin(); it != before.end(); ++it) QVERIFY2(f_->defaults->values.value(it.key()) == it.value(), qPrintable(it.key()));
    QVERIFY(m.shortcutConfiguration() == ShortcutConfiguration::disabled());
    QCOMPARE(m.aiGenerateEnabled(), true);
  }

  void undecodableConfigurationIsReplaced() {
    f_->defaults->setData("shortcutConfiguration", "{not json");
    AppModel& m = f_->build();
    QVERIFY(m.shortcutConfiguration() == ShortcutConfiguration::defaultConfiguration());
    QCOMPARE(*f_->defaults->dataValue("shortcutConfiguration"), ShortcutConfiguration::defaultConfiguration().toJsonData());
  }

  void legacyTrigger_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QVariant>("holdToTalk");  // invalid: absent; a string: not a Boolean
    QTest::addColumn<qint64>("keyCode");
    QTest::addColumn<qint64>("modifiers");
    QTest::addColumn<ShortcutConfiguration>("expected");
    const qint64 commandShift = 0x100000 | 0x20000;
    const ShortcutBinding b49 = keyBinding(49, 9);
    const ShortcutBinding& off = ShortcutBinding::disabled();
    const ShortcutConfiguration hold{b49, off, off, {}};
    const ShortcutConfiguration toggle{off, b49, off, {}};
    QTest::newRow("held shortcut") << "shortcut" << QVariant() << qint64(49) << commandShift << hold;
    QTest::newRow("not a Boolean counts as held") << "shortcut" << QVariant("no") << qint64(49) << commandShift << hold;
    QTest::newRow("toggled shortcut") << "shortcut" << QVariant(false) << qint64(49) << commandShift << toggle;
    QTest::newRow("every flag, other bits ignored")
        << "shortcut" << QVariant(true) << qint64(96) << qint64(0x100000 | 0x40000 | 0x80000 | 0x20000 | 0x800000 | 0x1 | 0x10000)
        << ShortcutConfiguration{keyBinding(96, 31), off, off, {}};
    QTest::newRow("largest key code") << "shortcut" << QVariant(true) << qint64(65535) << qint64(0)
                                      << ShortcutConfiguration{keyBinding(65535, 0), off, off, {}};
    QTest::newRow("off") << "off" << QVariant() << qint64(0) << qint64(0) << ShortcutConfiguration::disabled();
    QTest::newRow("wrong case") << "Shortcut" << QVariant() << qint64(49) << qint64(0)
                                << ShortcutConfiguration::defaultConfiguration();
    QTest::newRow("other text") << "fn" << QVariant() << qint64(49) << qint64(0) << ShortcutConfiguration::defaultConfiguration();
    QTest::newRow("key code above 16 bits") << "shortcut" << QVariant() << qint64(65536) << qint64(0)
                                            << ShortcutConfiguration::defaultConfiguration();
    QTest::newRow("negative key code") << "shortcut" << QVariant() << qint64(-1) << qint64(0)
                                       << ShortcutConfiguration::defaultConfiguration();
    QTest::newRow("negative modifiers") << "shortcut" << QVariant() << qint64(49) << qint64(-0x100000)
                                        << ShortcutConfiguration::defaultConfiguration();
  }

  void legacyTrigger() {
    QFETCH(QString, trigger);
    QFETCH(QVariant, holdToTalk);
    QFETCH(qint64, keyCode);
    QFETCH(qint64, modifiers);
    QFETCH(ShortcutConfiguration, expected);
    f_->defaults->setString("triggerSource", trigger);
    if (holdToTalk.typeId() == QMetaType::Bool) f_->defaults->setBool("holdToTalk", holdToTalk.toBool());
    else if (holdToTalk.isValid()) f_->defaults->setString("holdToTalk", holdToTalk.toString());
    f_->defaults->setInteger("shortcutKeyCode", keyCode);
    f_->defaults->setInteger("shortcutModifiers", modifiers);
    AppModel& m = f_->build();
    QCOMPARE(describe(m.shortcutConfiguration()), describe(expected));
    QCOMPARE(*f_->defaults->dataValue("shortcutConfiguration"), expected.toJsonData());
    for (const QString& key : legacyKeys) QVERIFY2(!f_->defaults->contains(key), qPrintable(key));
  }

  void triggerSourceOfAnotherKindIsAnOtherText() {
    f_->defaults->setInteger("triggerSource", 1);
    f_->defaults->setInteger("shortcutKeyCode", 49);
    AppModel& m = f_->build();
    QVERIFY(m.shortcutConfiguration() == ShortcutConfiguration::defaultConfiguration());
    for (const QString& key : legacyKeys) QVERIFY2(!f_->defaults->contains(key), qPrintable(key));
  }

  void noTriggerSourceRemovesNothing() {
    f_->defaults->setInteger("shortcutKeyCode", 49);
    f_->build();
    QCOMPARE(f_->defaults->integerValue("shortcutKeyCode"), std::optional<qint64>(49));
  }

  void booleanReading_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("zero") << QVariant(qint64(0)) << false;
    QTest::newRow("two") << QVariant(qint64(2)) << true;
    QTest::newRow("negative") << QVariant(qint64(-1)) << true;
    QTest::newRow("fraction") << QVariant(0.25) << true;
    QTest::newRow("0.0") << QVariant(0.0) << false;
    QTest::newRow("YES") << QVariant("YES") << true;
    QTest::newRow("yes") << QVariant("yes") << true;
    QTest::newRow("True") << QVariant("True") << true;
    QTest::newRow("t") << QVariant("t") << true;
    QTest::newRow("1") << QVariant("1") << true;
    QTest::newRow("9 and more") << QVariant("9x") << true;
    QTest::newRow("0") << QVariant("0") << false;
    QTest::newRow("no") << QVariant("no") << false;
    QTest::newRow("false text") << QVariant("false") << false;
    QTest::newRow("empty text") << QVariant("") << false;
    QTest::newRow("leading blank") << QVariant(" yes") << false;
    QTest::newRow("list") << QVariant(QStringList{"yes"}) << false;
  }

  void booleanReading() {
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);
    // historyEnabled defaults to true, captureDictations to false: both directions show.
    for (const QString& key : {QStringLiteral("historyEnabled"), QStringLiteral("captureDictations")}) {
      switch (stored.typeId()) {
        case QMetaType::Bool: f_->defaults->setBool(key, stored.toBool()); break;
        case QMetaType::LongLong: f_->defaults->setInteger(key, stored.toLongLong()); break;
        case QMetaType::Double: f_->defaults->setDouble(key, stored.toDouble()); break;
        case QMetaType::QStringList: f_->defaults->setStringList(key, stored.toStringList()); break;
        default: f_->defaults->setString(key, stored.toString());
      }
    }
    AppModel& m = f_->build();
    QCOMPARE(m.historyEnabled(), expected);
    QCOMPARE(m.captureDictations(), expected);
  }

  void rejectedValuesKeepDefaults() {
    f_->defaults->setString("overlayStyle", "Card");
    f_->defaults->setString("cleanMode", "OFF");
    f_->defaults->setString("language", "en-us");
    f_->defaults->setString("contextMode", "Code");
    f_->defaults->setString("customVocabulary", "word");
    f_->defaults->setData("wordReplacements", "[{\"id\":\"x\"}]");
    f_->defaults->setString("aiGenerateTrigger", " \t\n");
    f_->defaults->setString("aiEndpoint", "");
    f_->defaults->setString("aiProvider", "apple");  // a provider that keeps no record of its own
    f_->defaults->setString("aiModel", "");
    f_->defaults->setData("aiProviderConfigs", "{\"groq\":{\"endpoint\":1,\"model\":\"m\"}}");
    f_->defaults->setBool("autoInsert", false);
    AppModel& m = f_->build();
    QCOMPARE(m.overlayStyle(), OverlayStyle::capsule);
    QCOMPARE(m.cleanMode(), CleanMode::rules);
    QCOMPARE(m.language(), Language::englishUS);
    QCOMPARE(m.contextMode(), ContextMode::auto_);
    QVERIFY(m.customVocabulary().isEmpty());
    QVERIFY(m.wordReplacements().isEmpty());
    QCOMPARE(m.aiGenerateTrigger(), QStringLiteral("generate"));
    QCOMPARE(m.aiEndpoint(), QStringLiteral("https://api.openai.com/v1"));
    QCOMPARE(m.aiModel(), QStringLiteral("gpt-4.1-mini"));
    QVERIFY(m.aiProviderConfigs().isEmpty());
    QCOMPARE(m.autoInsert(), false);
    // A rejected value stays in the store until the next save.
    QCOMPARE(f_->defaults->stringValue("overlayStyle"), std::optional<QString>("Card"));
  }

  void triggerKeepsItsBlanks() {
    f_->defaults->setString("aiGenerateTrigger", "  write this ");
    QCOMPARE(f_->build().aiGenerateTrigger(), QStringLiteral("  write this "));
  }

  void generateFollowsTheOtherSwitches() {
    f_->defaults->setBool("aiPolishEnabled", true);
    AppModel& m = f_->build();
    QCOMPARE(m.aiGenerateEnabled(), true);
    QCOMPARE(f_->defaults->boolValue("aiGenerateEnabled"), std::optional(true));
  }

  // What a stored profile reads as: a stored provider is kept (apple too); one that names no
  // provider is inferred from its endpoint and legacy key, and with neither gets the local
  // server with Ollama's own endpoint and model, the fields it stores kept.
  void providerInference_data() {
    QTest::addColumn<QVariant>("storedProvider");  // invalid: absent
    QTest::addColumn<QVariant>("endpoint");        // invalid: absent
    QTest::addColumn<QVariant>("model");           // invalid: absent
    QTest::addColumn<QByteArray>("legacyKey");     // empty: no item
    QTest::addColumn<AIProvider>("expected");
    QTest::addColumn<QString>("expectedEndpoint");
    QTest::addColumn<QString>("expectedModel");
    const QString openAI = QStringLiteral("https://api.openai.com/v1");
    const QString ollama = QStringLiteral("http://127.0.0.1:11434/v1");
    const QString mini = QStringLiteral("gpt-4.1-mini");
    QTest::newRow("stored") << QVariant("groq") << QVariant("http://localhost:1") << QVariant() << QByteArray()
                            << AIProvider::groq << "http://localhost:1" << mini;
    QTest::newRow("stored apple stays apple") << QVariant("apple") << QVariant() << QVariant() << QByteArray()
                                              << AIProvider::apple << openAI << mini;
    QTest::newRow("wrong case is inferred") << QVariant("OpenAI") << QVariant() << QVariant() << QByteArray()
                                            << AIProvider::ollama << ollama << "llama3.2";
    QTest::newRow("loopback") << QVariant() << QVariant("http://127.0.0.1:11434/v1") << QVariant() << QByteArray("k")
                              << AIProvider::ollama << ollama << mini;
    QTest::newRow("groq in any case") << QVariant() << QVariant("https://API.GROQ.com/openai/v1") << QVariant()
                                      << QByteArray() << AIProvider::groq << "https://API.GROQ.com/openai/v1" << mini;
    QTest::newRow("openai") << QVariant() << QVariant(openAI) << QVariant() << QByteArray() << AIProvider::openAI << openAI
                            << mini;
    QTest::newRow("other host") << QVariant() << QVariant("https://llm.example.com/v1") << QVariant("m")
                                << QByteArray() << AIProvider::custom << "https://llm.example.com/v1" << "m";
    QTest::newRow("legacy key") << QVariant() << QVariant() << QVariant() << QByteArray("sk-old") << AIProvider::openAI
                                << openAI << mini;
    QTest::newRow("empty endpoint, legacy key") << QVariant() << QVariant("") << QVariant() << QByteArray("sk-old")
                                                << AIProvider::openAI << openAI << mini;
    QTest::newRow("nothing") << QVariant() << QVariant() << QVariant() << QByteArray() << AIProvider::ollama << ollama
                             << "llama3.2";
    QTest::newRow("nothing but a model") << QVariant() << QVariant("") << QVariant("mistral") << QByteArray()
                                         << AIProvider::ollama << ollama << "mistral";
  }

  void providerInference() {
    QFETCH(QVariant, storedProvider);
    QFETCH(QVariant, endpoint);
    QFETCH(QVariant, model);
    QFETCH(QByteArray, legacyKey);
    QFETCH(AIProvider, expected);
    QFETCH(QString, expectedEndpoint);
    QFETCH(QString, expectedModel);
    if (storedProvider.isValid()) f_->defaults->setString("aiProvider", storedProvider.toString());
    if (endpoint.isValid()) f_->defaults->setString("aiEndpoint", endpoint.toString());
    if (model.isValid()) f_->defaults->setString("aiModel", model.toString());
    if (!legacyKey.isEmpty()) f_->secrets->put(QString::fromUtf16(AIKeychain::service), "api-key", legacyKey);
    AppModel& m = f_->build();
    QCOMPARE(m.aiProvider(), expected);
    QCOMPARE(m.aiEndpoint(), expectedEndpoint);
    QCOMPARE(m.aiModel(), expectedModel);
    // What a save stores reads back the same.
    m.persistPreferences();
    QCOMPARE(f_->defaults->stringValue("aiProvider"), std::optional<QString>(toRaw(expected)));
    QCOMPARE(f_->defaults->stringValue("aiEndpoint"), std::optional<QString>(expectedEndpoint));
  }

  void emptyLegacyKeyGivesTheLocalProvider() {
    f_->secrets->put(QString::fromUtf16(AIKeychain::service), "api-key", QByteArray());
    QCOMPARE(AppModel::inferAIProvider(*f_->defaults, *f_->secrets), AIProvider::ollama);
  }

  // A saved Ollama record wins over the defaults the inference would apply.
  void inferredLocalProviderKeepsItsRecord() {
    f_->defaults->setData("aiProviderConfigs",
                          "{\"ollama\":{\"endpoint\":\"http://127.0.0.1:9999/v1\",\"model\":\"qwen\"}}");
    AppModel& m = f_->build();
    QCOMPARE(m.aiProvider(), AIProvider::ollama);
    QCOMPARE(m.aiEndpoint(), QStringLiteral("http://127.0.0.1:9999/v1"));
    QCOMPARE(m.aiModel(), QStringLiteral("qwen"));
  }

  void providerRecordWins() {
    f_->defaults->setString("aiProvider", "openAI");
    f_->defaults->setString("aiEndpoint", "https://elsewhere.example/v1");
    f_->defaults->setString("aiModel", "other");
    f_->defaults->setData("aiProviderConfigs", "{\"openAI\":{\"endpoint\":\" https://api.openai.com/v1 \",\"model\":\"\"}}");
    AppModel& m = f_->build();
    QCOMPARE(m.aiEndpoint(), QStringLiteral(" https://api.openai.com/v1 "));
    QCOMPARE(m.aiModel(), QString());
  }

  void missingRecordIsMadeInMemory() {
    f_->defaults->setString("aiProvider", "groq");
    f_->defaults->setString("aiEndpoint", "https://api.groq.com/openai/v1");
    f_->defaults->setString("aiModel", "llama");
    AppModel& m = f_->build();
    QCOMPARE(m.aiProviderConfigs().value("groq"), (AIProviderConfig{"https://api.groq.com/openai/v1", "llama"}));
    QVERIFY(!f_->defaults->contains("aiProviderConfigs"));
    QCOMPARE(m.aiTranscriptionModel(), QStringLiteral("whisper-large-v3-turbo"));
    m.persistPreferences();
    const QJsonObject stored = QJsonDocument::fromJson(*f_->defaults->dataValue("aiProviderConfigs")).object();
    QCOMPARE(stored.value("groq").toObject().value("model").toString(), QStringLiteral("llama"));
  }

  void storedTranscriptionModelEvenEmpty() {
    f_->defaults->setString("aiProvider", "openAI");
    f_->defaults->setStringMap("aiTranscriptionModels", {{"openAI", ""}});
    QCOMPARE(f_->build().aiTranscriptionModel(), QString());
  }

  void savingWithAppleStoresNoRecord() {
    f_->defaults->setString("aiProvider", "apple");  // a profile that chose it keeps it
    AppModel& m = f_->build();
    m.setAITranscriptionModel("local-whisper");
    QSignalSpy configs(&m, &AppModel::aiProviderConfigsChanged);
    QSignalSpy models(&m, &AppModel::aiTranscriptionModelsChanged);
    m.persistPreferences();
    QCOMPARE(configs.count(), 0);
    QCOMPARE(models.count(), 1);
    QCOMPARE(*f_->defaults->dataValue("aiProviderConfigs"), QByteArray("{}"));
    QCOMPARE(f_->defaults->stringMapValue("aiTranscriptionModels"), std::optional<StringMap>(StringMap{{"apple", "local-whisper"}}));
  }

  void oneSaveWritesEveryKeyAndTheNextLaunchReadsThem() {
    AppModel& m = f_->build();
    ShortcutConfiguration shortcuts = ShortcutConfiguration::disabled();
    shortcuts.toggle = keyBinding(96, 1);
    m.setShortcutConfiguration(shortcuts);
    m.setAutoInsert(false);
    m.setUseDirectInsertion(false);
    m.setOverlayStyle(OverlayStyle::card);
    m.setCaptureDictations(true);
    m.setOnboardingCompleted(true);
    m.setCleanMode(CleanMode::off);
    m.setLanguage(Language::french);
    m.setCustomVocabulary({"Kubernetes", "Ada"});
    m.setWordReplacements({WordReplacement::make("gpt", "GPT")});
    m.setHistoryEnabled(false);
    m.setContextMode(ContextMode::terminal);
    m.setAIProvider(AIProvider::custom);
    m.setAIEndpoint(" http://localhost:8080/v1");
    m.setAIModel("qwen ");
    m.setAIEnabled(true);
    m.setAIPolishEnabled(true);
    m.setAIGenerateEnabled(false);
    m.setAIGenerateTrigger(" compose ");
    m.setAITranscriptionEnabled(false);
    m.setAITranscriptionModel("whisper-local");
    const int saves = f_->defaults->saves;
    f_->defaults->values.clear();
    m.persistPreferences();
    QCOMPARE(f_->defaults->saves, saves + 1);
    QStringList keys = f_->defaults->keys();
    keys.sort();
    QStringList expectedKeys{"shortcutConfiguration", "autoInsert", "useDirectInsertion", "overlayStyle",
                             "captureDictations", "onboardingCompleted", "cleanMode", "language",
                             "customVocabulary", "wordReplacements", "historyEnabled", "contextMode",
                             "aiProviderConfigs", "aiProvider", "aiEnabled", "aiPolishEnabled",
                             "aiGenerateEnabled", "aiGenerateTrigger", "aiTranscriptionEnabled",
                             "aiTranscriptionModels", "aiEndpoint", "aiModel"};
    expectedKeys.sort();
    QCOMPARE(keys, expectedKeys);
    const MemoryUserDefaults& d = *f_->defaults;
    QCOMPARE(*d.dataValue("shortcutConfiguration"), shortcuts.toJsonData());
    QCOMPARE(d.boolValue("autoInsert"), std::optional(false));
    QCOMPARE(d.stringValue("overlayStyle"), std::optional<QString>("card"));
    QCOMPARE(d.stringValue("cleanMode"), std::optional<QString>("off"));
    QCOMPARE(d.stringValue("language"), std::optional<QString>("fr-FR"));
    QCOMPARE(d.stringListValue("customVocabulary"), std::optional(QStringList{"Kubernetes", "Ada"}));
    QCOMPARE(*d.dataValue("wordReplacements"), WordReplacement::encodeList(m.wordReplacements()));
    QCOMPARE(d.stringValue("contextMode"), std::optional<QString>("terminal"));
    QCOMPARE(d.stringValue("aiProvider"), std::optional<QString>("custom"));
    QCOMPARE(d.stringValue("aiGenerateTrigger"), std::optional<QString>(" compose "));
    QCOMPARE(d.stringValue("aiEndpoint"), std::optional<QString>(" http://localhost:8080/v1"));
    QCOMPARE(*d.dataValue("aiProviderConfigs"),
             QByteArray("{\"custom\":{\"endpoint\":\" http://localhost:8080/v1\",\"model\":\"qwen \"},"
                        "\"ollama\":{\"endpoint\":\"http://127.0.0.1:11434/v1\",\"model\":\"llama3.2\"}}"));
    QCOMPARE(d.stringMapValue("aiTranscriptionModels"), std::optional<StringMap>(StringMap{{"custom", "whisper-local"}}));

    AppModel& next = f_->build();
    QVERIFY(next.shortcutConfiguration() == shortcuts);
    QCOMPARE(next.autoInsert(), false);
    QCOMPARE(next.useDirectInsertion(), false);
    QCOMPARE(next.overlayStyle(), OverlayStyle::card);
    QCOMPARE(next.captureDictations(), true);
    QCOMPARE(next.onboardingCompleted(), true);
    QCOMPARE(next.cleanMode(), CleanMode::off);
    QCOMPARE(next.language(), Language::french);
    QCOMPARE(next.customVocabulary(), (QStringList{"Kubernetes", "Ada"}));
    QVERIFY(next.wordReplacements() == f_->model->wordReplacements());
    QCOMPARE(next.wordReplacements().at(0).heard, QStringLiteral("gpt"));
    QCOMPARE(next.historyEnabled(), false);
    QCOMPARE(next.contextMode(), ContextMode::terminal);
    QCOMPARE(next.aiProvider(), AIProvider::custom);
    QCOMPARE(next.aiEndpoint(), QStringLiteral(" http://localhost:8080/v1"));
    QCOMPARE(next.aiModel(), QStringLiteral("qwen "));
    QCOMPARE(next.aiEnabled(), true);
    QCOMPARE(next.aiPolishEnabled(), true);
    QCOMPARE(next.aiGenerateEnabled(), false);
    QCOMPARE(next.aiGenerateTrigger(), QStringLiteral(" compose "));
    QCOMPARE(next.aiTranscriptionEnabled(), false);
    QCOMPARE(next.aiTranscriptionModel(), QStringLiteral("whisper-local"));
  }

  // Each key a new profile saves holds its property's default, which the next launch reads
  // back: saving again writes the same value.
  void savedDefaultReadsBack_data() {
    QTest::addColumn<QString>("key");
    ModelFixture fresh;
    fresh.build().persistPreferences();
    QStringList keys = fresh.defaults->keys();
    keys.sort();
    for (const QString& key : std::as_const(keys)) QTest::newRow(qPrintable(key)) << key;
  }

  void savedDefaultReadsBack() {
    QFETCH(QString, key);
    f_->build().persistPreferences();
    const std::optional<DefaultsValue> saved = f_->defaults->value(key);
    QVERIFY(saved);
    f_->build().persistPreferences();
    QVERIFY(f_->defaults->value(key) == saved);
  }

  void contextModeChanged_data() {
    QTest::addColumn<ContextMode>("mode");
    QTest::addColumn<ContextProfile>("profile");
    QTest::addColumn<bool>("detected");
    QTest::addColumn<bool>("hasContext");
    QTest::newRow("fixed") << ContextMode::code << ContextProfile::code << false << true;
    QTest::newRow("auto keeps the live profile") << ContextMode::auto_ << ContextProfile::email << true << false;
  }

  void contextModeChanged() {
    QFETCH(ContextMode, mode);
    QFETCH(ContextProfile, profile);
    QFETCH(bool, detected);
    QFETCH(bool, hasContext);
    AppModel& m = f_->build();
    m.setActiveProfile(ContextProfile::email);
    m.setFinalizedText("um open the file");
    m.setContextMode(ContextMode::chat);
    m.setContextMode(mode);
    m.contextModeChanged();
    QCOMPARE(m.activeProfile(), profile);
    QCOMPARE(m.activeProfileWasDetected(), detected);
    QCOMPARE(m.hasContext(), hasContext);
    QCOMPARE(f_->defaults->stringValue("contextMode"), std::optional(toRaw(mode)));
    QCOMPARE(m.cleanedText(), RuleCleaner::clean("um open the file", {}, profile));
  }

  void completeOnboarding() {
    AppModel& m = f_->build();
    m.completeOnboarding();
    QCOMPARE(m.onboardingCompleted(), true);
    QCOMPARE(f_->defaults->boolValue("onboardingCompleted"), std::optional(true));
  }

  void vocabularyEditor() {
    AppModel& m = f_->build();
    m.addVocabulary("  Kubernetes \n");
    QCOMPARE(m.customVocabulary(), QStringList{"Kubernetes"});
    QCOMPARE(f_->defaults->stringListValue("customVocabulary"), std::optional(QStringList{"Kubernetes"}));
    const int saves = f_->defaults->saves;
    QSignalSpy spy(&m, &AppModel::customVocabularyChanged);
    m.addVocabulary(" KUBERNETES ");
    m.addVocabulary(" \t ");
    m.addVocabulary("STRASSE");
    m.addVocabulary("straße");  // full case mapping: the same word
    QCOMPARE(m.customVocabulary(), (QStringList{"Kubernetes", "STRASSE"}));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(f_->defaults->saves, saves + 1);
    m.removeVocabulary("kubernetes");  // letter case counts here
    QCOMPARE(m.customVocabulary(), (QStringList{"Kubernetes", "STRASSE"}));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(f_->defaults->saves, saves + 2);
    m.removeVocabulary("Kubernetes");
    QCOMPARE(m.customVocabulary(), QStringList{"STRASSE"});
    QCOMPARE(f_->defaults->stringListValue("customVocabulary"), std::optional(QStringList{"STRASSE"}));
  }

  void replacementEditor() {
    AppModel& m = f_->build();
    m.setFinalizedText("ask gpt");
    m.setCleanMode(CleanMode::off);
    const int saves = f_->defaults->saves;
    QCOMPARE(m.addReplacement(" ", "GPT"), false);
    QCOMPARE(m.addReplacement("gpt", "\n"), false);
    QCOMPARE(f_->defaults->saves, saves);
    QVERIFY(m.wordReplacements().isEmpty());
    QVERIFY(m.addReplacement(" gpt", "GPT "));
    QVERIFY(m.addReplacement(" gpt", "G.P.T."));
    QCOMPARE(m.wordReplacements().size(), 2);
    QCOMPARE(m.wordReplacements().at(0).heard, QStringLiteral(" gpt"));
    QCOMPARE(m.wordReplacements().at(0).replacement, QStringLiteral("GPT "));
    QVERIFY(m.wordReplacements().at(0).id != m.wordReplacements().at(1).id);
    QCOMPARE(m.cleanedText(), RuleCleaner::applyReplacements("ask gpt", m.wordReplacements()));
    QCOMPARE(*f_->defaults->dataValue("wordReplacements"), WordReplacement::encodeList(m.wordReplacements()));

    QSignalSpy spy(&m, &AppModel::wordReplacementsChanged);
    m.removeReplacement("00000000-0000-0000-0000-000000000001");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m.wordReplacements().size(), 2);
    m.removeReplacement(m.wordReplacements().at(0).id.toLower());
    QCOMPARE(m.wordReplacements().size(), 1);
    QCOMPARE(m.wordReplacements().at(0).replacement, QStringLiteral("G.P.T."));
    QCOMPARE(m.cleanedText(), QStringLiteral("ask G.P.T."));
    QCOMPARE(*f_->defaults->dataValue("wordReplacements"), WordReplacement::encodeList(m.wordReplacements()));
  }

 private:
  std::unique_ptr<ModelFixture> f_;
};

QTEST_GUILESS_MAIN(TestAppModelPreferences)
#include "tst_appmodelpreferences.moc"
