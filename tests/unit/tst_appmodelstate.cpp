// The model's state: initial values, when a write is announced, and the model's enumerations.
#include <QSignalSpy>
#include <QMetaProperty>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <limits>

#include "support/ModelFixture.h"

namespace {

// Writes one of two different values (1 or 2) into a property.
struct Writer {
  std::function<void(AppModel&, int)> write;
  QByteArray signal;
};

// Writes the same text in one of two canonically equivalent forms (0: NFC, 1: NFD) and reads
// the stored form back.
struct FormWriter {
  std::function<void(AppModel&, const QString&)> write;
  std::function<QString(const AppModel&)> read;
  QByteArray signal;
};

const QString nfc = QStringLiteral("caf\u00e9");
const QString nfd = QStringLiteral("cafe\u0301");

DictationRecord record(const QString& text) {
  return DictationRecord{QUuid(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")),
                         QDateTime(QDate(2026, 12, 18), QTime(19, 41, 44), QTimeZone::utc()), text, text, text};
}

RunningApplication app(qint64 pid, const QString& name) { return FakeWorkspace::app(pid, "org.example.app", name); }

QByteArray signalOf(const char* name) { return QByteArray("2") + name + "()"; }

}  // namespace

Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(FormWriter)

class TestAppModelState : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { fixture_ = std::make_unique<ModelFixture>(); }
  void cleanup() { fixture_.reset(); }

  void initialValues() {
    AppModel& m = fixture_->build();
    QCOMPARE(m.isRecording(), false);
    QCOMPARE(m.finalizedText(), QString());
    QCOMPARE(m.volatileText(), QString());
    QCOMPARE(m.cleanedText(), QString());
    QCOMPARE(m.status(), QStringLiteral("Idle"));
    QCOMPARE(m.errorMessage(), std::nullopt);
    QCOMPARE(m.overlayPhase(), OverlayPhase::done);
    QVERIFY(!m.recordingStartedAt());
    QVERIFY(!m.previewText() && !m.previewLevels() && !m.previewLevel());
    QCOMPARE(m.level(), 0.0f);
    QVERIFY(m.levels().isEmpty());
    QCOMPARE(m.language(), Language::englishUS);
    QCOMPARE(m.cleanMode(), CleanMode::rules);
    QVERIFY(m.customVocabulary().isEmpty());
    QVERIFY(m.wordReplacements().isEmpty());
    QCOMPARE(m.historyEnabled(), true);
    QVERIFY(m.history().isEmpty());
    // No provider stored: the local server, with Ollama's endpoint and model, recorded in memory.
    QCOMPARE(m.aiProvider(), AIProvider::ollama);
    QCOMPARE(m.aiProviderConfigs(),
             (AppModel::ProviderConfigs{{"ollama", {"http://127.0.0.1:11434/v1", "llama3.2"}}}));
    QCOMPARE(m.aiEnabled(), false);
    QCOMPARE(m.aiPolishEnabled(), false);
    QCOMPARE(m.aiGenerateEnabled(), false);
    QCOMPARE(m.aiGenerateTrigger(), QStringLiteral("generate"));
    QCOMPARE(m.aiTranscriptionEnabled(), true);
    // Loading gives the ollama provider its own (empty) transcription model.
    QCOMPARE(m.aiTranscriptionModel(), QString());
    QVERIFY(m.aiTranscriptionModels().isEmpty());
    QCOMPARE(m.aiEndpoint(), QStringLiteral("http://127.0.0.1:11434/v1"));
    QCOMPARE(m.aiModel(), QStringLiteral("llama3.2"));
    QCOMPARE(m.aiKeyConfigured(), false);
    QCOMPARE(m.isEditSession(), false);
    QCOMPARE(m.isGenerateSession(), false);
    QVERIFY(!m.aiProcessing());
    QCOMPARE(m.contextMode(), ContextMode::auto_);
    QCOMPARE(m.activeProfile(), ContextProfile::generic);
    QCOMPARE(m.activeProfileWasDetected(), true);
    QCOMPARE(m.hasContext(), false);
    QVERIFY(m.shortcutConfiguration() == ShortcutConfiguration::defaultConfiguration());
    QCOMPARE(m.autoInsert(), true);
    QCOMPARE(m.useDirectInsertion(), true);
    QCOMPARE(m.overlayStyle(), OverlayStyle::capsule);
    QCOMPARE(m.onboardingCompleted(), false);
    QCOMPARE(m.captureDictations(), false);
    QVERIFY(!m.targetApp());
    QVERIFY(!m.shortcutSession().activeMode);
    QVERIFY(!m.pendingSelection());
    QVERIFY(!m.pendingContext());
    QCOMPARE(m.remoteTranscriptionThisSession(), false);
    QCOMPARE(m.sessionGeneration(), qint64(0));
    QCOMPARE(m.lastInsertedText(), QString());
    QCOMPARE(m.isRefreshingPermissions(), false);
    QVERIFY(!m.previewTask());
    QVERIFY(!m.requestedSettingsPane());
  }

  void equalWriteIsSilent_data() {
    QTest::addColumn<Writer>("writer");
    static const TaskHandle taskA, taskB;
    const auto row = [](const char* name, std::function<void(AppModel&, int)> write) {
      QTest::newRow(name) << Writer{std::move(write), signalOf((QByteArray(name) + "Changed").constData())};
    };
    row("isRecording", [](AppModel& m, int v) { m.setIsRecording(v == 1); });
    row("sessionGeneration", [](AppModel& m, int v) { m.setSessionGeneration(v); });
    row("level", [](AppModel& m, int v) { m.setLevel(v * 0.25f); });
    row("previewLevel", [](AppModel& m, int v) { m.setPreviewLevel(v == 1 ? std::optional<float>(0.5f) : std::nullopt); });
    row("status", [](AppModel& m, int v) { m.setStatus(v == 1 ? "Listening…" : "Idle"); });
    row("errorMessage", [](AppModel& m, int v) { m.setErrorMessage(v == 1 ? std::optional<QString>("x") : std::nullopt); });
    row("overlayPhase", [](AppModel& m, int v) { m.setOverlayPhase(v == 1 ? OverlayPhase::listening : OverlayPhase::error); });
    row("aiProcessing", [](AppModel& m, int v) { m.setAIProcessing(v == 1 ? std::optional(AIProcessing::polish) : std::nullopt); });
    row("language", [](AppModel& m, int v) { m.setLanguage(v == 1 ? Language::german : Language::japanese); });
    row("aiProvider", [](AppModel& m, int v) { m.setAIProvider(v == 1 ? AIProvider::groq : AIProvider::ollama); });
    row("overlayStyle", [](AppModel& m, int v) { m.setOverlayStyle(v == 1 ? OverlayStyle::card : OverlayStyle::capsule); });
    row("recordingStartedAt", [](AppModel& m, int v) {
      m.setRecordingStartedAt(Scheduler::TimePoint(std::chrono::milliseconds(v)));
    });
    row("levels", [](AppModel& m, int v) { m.setLevels(AppModel::Levels(v, 0.5f)); });
    row("previewLevels", [](AppModel& m, int v) { m.setPreviewLevels(AppModel::Levels{0.1f, float(v)}); });
    row("customVocabulary", [](AppModel& m, int v) { m.setCustomVocabulary(QStringList(v, "Kubernetes")); });
    row("wordReplacements", [](AppModel& m, int v) {
      m.setWordReplacements({WordReplacement{"6F9619FF-8B86-D011-B42D-00C04FC964FF", "gpt", v == 1 ? "GPT" : "G.P.T."}});
    });
    row("history", [](AppModel& m, int v) { m.setHistory({record(v == 1 ? "one" : "two")}); });
    row("aiProviderConfigs", [](AppModel& m, int v) {
      m.setAIProviderConfigs({{"groq", AIProviderConfig{"https://api.groq.com/openai/v1", v == 1 ? "a" : "b"}}});
    });
    row("aiTranscriptionModels", [](AppModel& m, int v) { m.setAITranscriptionModels({{v == 1 ? "groq" : "openAI", "w"}}); });
    row("shortcutConfiguration", [](AppModel& m, int v) {
      m.setShortcutConfiguration(v == 1 ? ShortcutConfiguration::disabled()
                                        : ShortcutConfiguration::defaultConfiguration().replacing(
                                              ShortcutRole::copyAgain, ShortcutBinding::disabled()));
    });
    // Another window of the same process is the same application.
    row("targetApp", [](AppModel& m, int v) {
      RunningApplication a = app(v, "Editor");
      a.windowId = quint64(v) * 7;
      m.setTargetApp(a);
    });
    row("previewTask", [](AppModel& m, int v) { m.setPreviewTask(v == 1 ? taskA : taskB); });
    row("requestedSettingsPane", [](AppModel& m, int v) { m.setRequestedSettingsPane(v == 1 ? std::optional(SettingsPane::privacy) : std::nullopt); });
    QTest::newRow("contextMode") << Writer{[](AppModel& m, int v) {
                                             m.setContextMode(v == 1 ? ContextMode::code : ContextMode::email);
                                           },
                                           signalOf("contextModeValueChanged")};
  }

  void equalWriteIsSilent() {
    QFETCH(Writer, writer);
    AppModel& m = fixture_->build();
    QSignalSpy spy(&m, writer.signal.constData());
    QVERIFY(spy.isValid());
    writer.write(m, 1);
    QCOMPARE(spy.count(), 1);
    writer.write(m, 1);
    QCOMPARE(spy.count(), 1);
    writer.write(m, 2);
    QCOMPARE(spy.count(), 2);
  }

  void sameApplicationIsEqualWhateverItsNames() {
    AppModel& m = fixture_->build();
    m.setTargetApp(app(7, "Editor"));
    QSignalSpy spy(&m, &AppModel::targetAppChanged);
    m.setTargetApp(app(7, "Renamed"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m.targetApp()->localizedName, QStringLiteral("Renamed"));
    m.setTargetApp(std::nullopt);
    QCOMPARE(spy.count(), 1);
  }

  void canonicallyEqualTextIsSilentAndStored_data() {
    QTest::addColumn<FormWriter>("writer");
    QTest::newRow("text") << FormWriter{[](AppModel& m, const QString& t) { m.setStatus(t); },
                                        [](const AppModel& m) { return m.status(); }, signalOf("statusChanged")};
    QTest::newRow("optional text") << FormWriter{
        [](AppModel& m, const QString& t) { m.setPendingContext(t); },
        [](const AppModel& m) { return *m.pendingContext(); }, signalOf("pendingContextChanged")};
    QTest::newRow("list of texts") << FormWriter{
        [](AppModel& m, const QString& t) { m.setCustomVocabulary({"a", t}); },
        [](const AppModel& m) { return m.customVocabulary().at(1); }, signalOf("customVocabularyChanged")};
    QTest::newRow("map of texts") << FormWriter{
        [](AppModel& m, const QString& t) { m.setAITranscriptionModels({{"groq", t}}); },
        [](const AppModel& m) { return m.aiTranscriptionModels().value("groq"); },
        signalOf("aiTranscriptionModelsChanged")};
    QTest::newRow("record in a list") << FormWriter{
        [](AppModel& m, const QString& t) {
          m.setWordReplacements({WordReplacement{"6F9619FF-8B86-D011-B42D-00C04FC964FF", t, "x"}});
        },
        [](const AppModel& m) { return m.wordReplacements().at(0).heard; }, signalOf("wordReplacementsChanged")};
    QTest::newRow("history record") << FormWriter{[](AppModel& m, const QString& t) { m.setHistory({record(t)}); },
                                                  [](const AppModel& m) { return *m.history().at(0).raw; },
                                                  signalOf("historyChanged")};
    QTest::newRow("record in a map") << FormWriter{
        [](AppModel& m, const QString& t) { m.setAIProviderConfigs({{"custom", AIProviderConfig{"http://h", t}}}); },
        [](const AppModel& m) { return m.aiProviderConfigs().value("custom").model; },
        signalOf("aiProviderConfigsChanged")};
    QTest::newRow("shortcut display text") << FormWriter{
        [](AppModel& m, const QString& t) {
          ShortcutConfiguration c = ShortcutConfiguration::disabled();
          c.hold = ShortcutBinding{49, t, {}, ShortcutBindingKind::key, std::nullopt, std::nullopt};
          m.setShortcutConfiguration(c);
        },
        [](const AppModel& m) { return m.shortcutConfiguration().hold.keyDisplay; },
        signalOf("shortcutConfigurationChanged")};
  }

  void canonicallyEqualTextIsSilentAndStored() {
    QFETCH(FormWriter, writer);
    AppModel& m = fixture_->build();
    writer.write(m, nfc);
    QSignalSpy spy(&m, writer.signal.constData());
    writer.write(m, nfd);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(writer.read(m), nfd);  // the new form is stored all the same
    writer.write(m, QStringLiteral("cafe"));
    QCOMPARE(spy.count(), 1);
  }

  void nanAlwaysSignals() {
    AppModel& m = fixture_->build();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QSignalSpy level(&m, &AppModel::levelChanged);
    QSignalSpy previewLevel(&m, &AppModel::previewLevelChanged);
    QSignalSpy levels(&m, &AppModel::levelsChanged);
    for (int i = 0; i < 2; ++i) {
      m.setLevel(nan);
      m.setPreviewLevel(nan);
      m.setLevels({0.5f, nan});
    }
    QCOMPARE(level.count(), 2);
    QCOMPARE(previewLevel.count(), 2);
    QCOMPARE(levels.count(), 2);
    QVERIFY(std::isnan(m.level()));
  }

  void alwaysSignallingWrites() {
    AppModel& m = fixture_->build();
    const auto count = [&](auto signal, const std::function<void()>& action) {
      QSignalSpy spy(&m, signal);
      action();
      action();
      return spy.count();
    };
    QCOMPARE(count(&AppModel::shortcutSessionChanged, [&] { m.setShortcutSession({}); }), 2);
    QCOMPARE(count(&AppModel::pendingSelectionChanged, [&] { m.setPendingSelection(std::nullopt); }), 2);
    QCOMPARE(count(&AppModel::finalizedTextChanged, [&] { m.appendFinalizedText(QString()); }), 2);
    QCOMPARE(count(&AppModel::levelsChanged, [&] { m.appendLevel(0.5f); }), 2);
    QCOMPARE(count(&AppModel::levelsChanged, [&] { m.removeLevels(0, 0); }), 2);
    QCOMPARE(count(&AppModel::previewLevelsChanged, [&] { m.appendPreviewLevel(0.5f); }), 2);
    QCOMPARE(count(&AppModel::customVocabularyChanged, [&] { m.appendCustomVocabulary("w"); }), 2);
    QCOMPARE(count(&AppModel::customVocabularyChanged, [&] { m.removeCustomVocabularyIf([](const QString&) { return false; }); }), 2);
    const WordReplacement entry = WordReplacement::make("a", "b");
    QCOMPARE(count(&AppModel::wordReplacementsChanged, [&] { m.appendWordReplacement(entry); }), 2);
    QCOMPARE(count(&AppModel::wordReplacementsChanged, [&] { m.replaceWordReplacement(0, entry); }), 2);
    QCOMPARE(count(&AppModel::historyChanged, [&] { m.insertHistory(0, record("r")); }), 2);
    QCOMPARE(count(&AppModel::historyChanged, [&] { m.removeHistory(0, 0); }), 2);
    QCOMPARE(count(&AppModel::aiProviderConfigsChanged, [&] { m.setAIProviderConfig("groq", {"e", "m"}); }), 2);
    QCOMPARE(count(&AppModel::aiTranscriptionModelsChanged, [&] { m.setAITranscriptionModelEntry("groq", "w"); }), 2);
    QCOMPARE(count(&AppModel::sessionGenerationChanged, [&] { m.incrementSessionGeneration(); }), 2);
    QCOMPARE(m.finalizedText(), QString());
    QCOMPARE(m.levels().size(), 2);
    QCOMPARE(*m.previewLevels(), (AppModel::Levels{0.5f, 0.5f}));
    QCOMPARE(m.customVocabulary(), (QStringList{"w", "w"}));
    QCOMPARE(m.history().size(), 2);
    QCOMPARE(m.sessionGeneration(), qint64(2));
  }

  void aiStateFollowsItsInputs() {
    AppModel& m = fixture_->build();
    QSignalSpy spy(&m, &AppModel::aiStateChanged);
    m.setAIEndpoint("http://localhost:11434/v1");
    m.setAIGenerateTrigger("make");
    m.setAIKeyConfigured(true);
    QCOMPARE(spy.count(), 3);
    m.setAIEndpoint("http://localhost:11434/v1");
    m.setLanguage(Language::german);
    QCOMPARE(spy.count(), 3);
  }

  // Read afresh from the provider and the endpoint on every call.
  void settingsProviderHost() {
    AppModel& m = fixture_->build();
    m.setAIProvider(AIProvider::ollama);
    m.setAIEndpoint(QStringLiteral("http://localhost:11434/v1"));
    QCOMPARE(m.settingsProviderHost(), QStringLiteral("localhost"));
    m.setAIEndpoint(QStringLiteral("https://user@api.groq.com:8443/openai/v1"));
    QCOMPARE(m.settingsProviderHost(), QStringLiteral("api.groq.com"));
    m.setAIEndpoint(QString());
    QCOMPARE(m.settingsProviderHost(), QStringLiteral("your endpoint"));
    m.setAIProvider(AIProvider::apple);
    QCOMPARE(m.settingsProviderHost(), QStringLiteral("this computer"));
  }

  void rawValues_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    const QStringList languages{"en-US", "en-GB", "en-IN", "es-ES", "fr-FR", "de-DE", "hi-IN", "ja-JP", "zh-CN"};
    for (int i = 0; i < languages.size(); ++i)
      QTest::addRow("language %s", qPrintable(languages[i])) << languages[i] << "language" << i;
    QTest::newRow("capsule") << "capsule" << "style" << 0;
    QTest::newRow("card") << "card" << "style" << 1;
    QTest::newRow("off") << "off" << "clean" << 0;
    QTest::newRow("rules") << "rules" << "clean" << 1;
  }

  void rawValues() {
    QFETCH(QString, raw);
    QFETCH(QString, kind);
    QFETCH(int, index);
    const QString other = raw.toUpper() == raw ? raw.toLower() : raw.toUpper();
    if (kind == "language") {
      QCOMPARE(toRaw(allLanguages[index]), raw);
      QCOMPARE(fromRaw<Language>(raw), std::optional(allLanguages[index]));
      QCOMPARE(fromRaw<Language>(other), std::nullopt);
      QCOMPARE(qHash(allLanguages[index], 3), qHash(raw, 3));
    } else if (kind == "style") {
      QCOMPARE(toRaw(allOverlayStyles[index]), raw);
      QCOMPARE(fromRaw<OverlayStyle>(raw), std::optional(allOverlayStyles[index]));
      QCOMPARE(fromRaw<OverlayStyle>(other), std::nullopt);
    } else {
      QCOMPARE(toRaw(allCleanModes[index]), raw);
      QCOMPARE(fromRaw<CleanMode>(raw), std::optional(allCleanModes[index]));
      QCOMPARE(fromRaw<CleanMode>(other), std::nullopt);
    }
    QCOMPARE(fromRaw<Language>(QString()), std::nullopt);
  }

  void labels() {
    QCOMPARE(label(OverlayStyle::capsule), QStringLiteral("Capsule"));
    QCOMPARE(label(OverlayStyle::card), QStringLiteral("Card"));
    QCOMPARE(label(Language::spanish), QStringLiteral("español (España)"));
    QCOMPARE(label(Language::englishUS), QStringLiteral("English (United States)"));
    QCOMPARE(label(Language::german), QStringLiteral("Deutsch (Deutschland)"));
    QCOMPARE(label(Language::japanese), QStringLiteral("日本語 (日本)"));
    // Without a name of its own the identifier is its label, not ICU's spelled-out pieces.
    QCOMPARE(localeDisplayName("xx-YY"), QStringLiteral("xx-YY"));
    QCOMPARE(localeDisplayName("qq"), QStringLiteral("qq"));
    QStringList codes;
    for (Language l : allLanguages) codes << transcriptionCode(l);
    QCOMPARE(codes, (QStringList{"en", "en", "en", "es", "fr", "de", "hi", "ja", "zh"}));
  }

  void propertiesGoThroughTheSetters() {
    AppModel& m = fixture_->build();
    QSignalSpy spy(&m, &AppModel::statusChanged);
    QVERIFY(m.setProperty("status", nfc));
    QVERIFY(m.setProperty("status", nfd));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m.property("status").toString(), nfd);
    // The local server needs no key.
    QCOMPARE(m.property("aiConfigured").toBool(), true);
    const QMetaObject* meta = m.metaObject();
    const QMetaProperty contextMode = meta->property(meta->indexOfProperty("contextMode"));
    QCOMPARE(contextMode.notifySignal().name(), QByteArray("contextModeValueChanged"));
  }

  void taskHandleIsEqualByIdentity() {
    const TaskHandle a;
    const TaskHandle copy = a;
    QVERIFY(a == copy);
    QVERIFY(a != TaskHandle());
    copy.cancel();
    QVERIFY(a.isCancelled());
  }

 private:
  std::unique_ptr<ModelFixture> fixture_;
};

QTEST_GUILESS_MAIN(TestAppModelState)
#include "tst_appmodelstate.moc"
