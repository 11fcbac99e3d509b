// The dictation flow inside the model, over the fakes: the real speech engine on the fake
// microphone and recogniser, the real shortcut backend on the fake key tap, the overlay fake,
// AI through a loopback server that answers when the test says (late enough for the test to act
// in between, even on a busy machine), and the virtual clock.
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <condition_variable>
#include <mutex>

#include "core/model/HistoryFile.h"
#include "core/pipeline/SpeechEngine.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "support/AwaitTask.h"
#include "support/ModelFixture.h"
#include "support/RecordingHttpServer.h"

namespace {

// Info lines of the flow's categories, in order, from any thread.
struct FlowLog {
  static inline QMutex mutex;
  static inline QStringList lines;
  static inline QtMessageHandler previous = nullptr;
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray category(context.category ? context.category : "");
    if (category.startsWith("dev.tembric.lorvane.") && type != QtDebugMsg) {
      QMutexLocker lock(&mutex);
      lines.append(message);
    }
    if (previous && type != QtInfoMsg) previous(type, context, message);
  }
  FlowLog() {
    QMutexLocker lock(&mutex);
    lines.clear();
    previous = qInstallMessageHandler(handler);
  }
  ~FlowLog() { qInstallMessageHandler(previous); }
  static QStringList all() {
    QMutexLocker lock(&mutex);
    return lines;
  }
  static int count(const QString& line) { return int(all().count(line)); }
  static QStringList matching(const QString& start) {
    QStringList out;
    for (const QString& l : all())
      if (l.startsWith(start)) out << l;
    return out;
  }
};

QByteArray chatAnswer(const QByteArray& content) {
  return "{\"choices\":[{\"index\":0,\"message\":{\"role\":\"assistant\",\"content\":\"" + content + "\"}}]}";
}

using TestSupport::finish;

// A field whose selection reads can be held, to keep a selection check waiting.
class HeldElement : public FakeElement {
 public:
  std::optional<QString> selectedText() const override {
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return !holding; });
    return FakeElement::selectedText();
  }
  void hold() {
    std::lock_guard lock(mutex);
    holding = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      holding = false;
    }
    released.notify_all();
  }

 private:
  mutable std::mutex mutex;
  mutable std::condition_variable released;
  bool holding = false;
};

const RunningApplication editor = FakeWorkspace::app(100, QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"));
const RunningApplication browser = FakeWorkspace::app(200, QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"));

}  // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestDictationFlow : public QObject {
  Q_OBJECT

  std::unique_ptr<ModelFixture> f_;
  std::unique_ptr<FlowLog> log_;
  std::shared_ptr<FakeElement> field_;
  std::unique_ptr<RecordingServer> server_;

  AppModel& build() {
    AppModel& m = f_->build();
    return m;
  }
  AppModel& m() { return *f_->model; }

  // AI on a local OpenAI-compatible endpoint of our own.
  void configureLocalAI(AppModel& model) {
    server_ = std::make_unique<RecordingServer>();
    QVERIFY(server_->listen());
    model.setAIProvider(AIProvider::custom);
    model.setAIEndpoint(server_->base() + QStringLiteral("/v1"));
    model.setAIModel(QStringLiteral("local-model"));
    QVERIFY(model.aiConfigured());
  }

  bool startRecording(AppModel& model) {
    if (!finish(model.start(), *f_->scheduler)) return false;
    return model.isRecording();
  }
  bool stopRecording(AppModel& model) { return finish(model.stop(), *f_->scheduler); }
  bool dictate(AppModel& model, const QString& transcript) {
    f_->speechRecognizer->finals = {{transcript, true}};
    return startRecording(model) && stopRecording(model);
  }

 private Q_SLOTS:
  void init() {
    f_ = std::make_unique<ModelFixture>();
    log_ = std::make_unique<FlowLog>();
    f_->workspace->frontmost = editor;
    f_->workspace->running = {editor.pid, browser.pid};
    field_ = FakeElement::make(QString());
    f_->accessibility->systemFocus = field_;
  }
  void cleanup() {
    f_.reset();
    server_.reset();
    log_.reset();
    field_.reset();
  }

  // ---- start

  void holdStartsListening() {
    AppModel& model = build();
    QSignalSpy generation(&model, &AppModel::sessionGenerationChanged);
    model.shortcuts().update(model.shortcutConfiguration());
    // The Fn key, pressed alone, through the real backend and the tap's own thread.
    f_->keyEventTap->send({KeyEventType::flagsChanged, KeyCodes::function, KeyFlags::function, false, false});
    QTRY_VERIFY(model.isRecording());
    QCOMPARE(model.status(), QStringLiteral("Listening…"));
    QCOMPARE(model.overlayPhase(), OverlayPhase::listening);
    QCOMPARE(f_->hud->calls, QStringList{"show"});
    QCOMPARE(generation.count(), 1);
    QCOMPARE(model.sessionGeneration(), 1);
    QCOMPARE(model.targetApp(), std::optional<RunningApplication>(editor));
    QCOMPARE(model.activeProfile(), ContextProfile::document);
    QVERIFY(model.activeProfileWasDetected());
    QVERIFY(model.hasContext());
    QCOMPARE(model.recordingStartedAt(), std::optional<Scheduler::TimePoint>(f_->scheduler->now()));
    QVERIFY(model.microphoneGranted());
    const QStringList lines = FlowLog::all();
    QVERIFY(lines.contains("event holdActivated -> start(hold)"));
    QVERIFY(lines.contains("dictation start (hold)"));
    QVERIFY(lines.contains("context: mode=auto profile=document detected=true app=com.apple.TextEdit"));
    QVERIFY(lines.contains("engine listening"));

    f_->keyEventTap->send({KeyEventType::flagsChanged, KeyCodes::function, 0, false, false});
    QTRY_COMPARE(model.status(), QStringLiteral("Idle"));
    QTRY_COMPARE(f_->hud->calls, (QStringList{"show", "hide"}));
    QVERIFY(!model.isRecording());
    QCOMPARE(model.cleanedText(), QStringLiteral("Hello world"));
    QCOMPARE(field_->lastSetText, model.cleanedText());
    QVERIFY(FlowLog::all().contains("event holdDeactivated -> stop"));
  }

  void sessionEndedDuringLaunch_data() {
    QTest::addColumn<QList<ShortcutEvent>>("during");
    QTest::addColumn<bool>("stops");
    using E = ShortcutEvent;
    QTest::newRow("hold released") << QList<E>{E::holdActivated, E::holdDeactivated} << true;
    QTest::newRow("second toggle tap")
        << QList<E>{E::toggleActivated, E::toggleDeactivated, E::toggleActivated, E::toggleDeactivated} << true;
    QTest::newRow("toggle tap alone") << QList<E>{E::toggleActivated, E::toggleDeactivated} << false;
  }

  void sessionEndedDuringLaunch() {
    QFETCH(QList<ShortcutEvent>, during);
    QFETCH(bool, stops);
    FakeGate gate;
    f_->speechRecognizer->status = SpeechRecognizer::AssetStatus::supported;
    f_->speechRecognizer->installGate = &gate;
    AppModel& model = build();
    for (ShortcutEvent e : during) model.handleShortcutEvent(e);
    QTRY_COMPARE(model.status(), QStringLiteral("Loading the on-device model for en-US…"));
    QVERIFY(!model.isRecording());
    gate.open();
    if (stops) {
      QTRY_COMPARE(f_->hud->calls, (QStringList{"show", "hide"}));
      QCOMPARE(FlowLog::count("session ended during launch -> stopping"), 1);
      QCOMPARE(FlowLog::count("stop ignored: engine was not recording"), 1);
      QVERIFY(!model.isRecording());
    } else {
      QTRY_VERIFY(model.isRecording());
      QCOMPARE(FlowLog::count("session ended during launch -> stopping"), 0);
    }
  }

  void menuStartIsNeverStoppedByTheLaunchCheck() {
    AppModel& model = build();
    model.toggleDictation();
    QTRY_VERIFY(model.isRecording());
    QCOMPARE(FlowLog::count("session ended during launch -> stopping"), 0);
    // The hold shortcut pressed and released during it: the release stops it.
    model.handleShortcutEvent(ShortcutEvent::holdActivated);
    QVERIFY(model.isRecording());
    model.handleShortcutEvent(ShortcutEvent::holdDeactivated);
    QTRY_VERIFY(!model.isRecording());
    QTRY_COMPARE(model.status(), QStringLiteral("Idle"));
  }

  // A stop from the menu ends the shortcut session: the later key release stops nothing.
  void menuStopDuringAHoldDictation() {
    AppModel& model = build();
    model.handleShortcutEvent(ShortcutEvent::holdActivated);
    QTRY_VERIFY(model.isRecording());
    model.toggleDictation();
    QCOMPARE(model.shortcutSession().activeMode, std::nullopt);
    QTRY_COMPARE(model.status(), QStringLiteral("Idle"));
    model.handleShortcutEvent(ShortcutEvent::holdDeactivated);
    QCOMPARE(FlowLog::count("dictation stop"), 0);
    QCOMPARE(FlowLog::count("engine stopped"), 1);
    QCOMPARE(field_->setCalls.load(), 1);
  }

  void refusedMicrophone() {
    f_->audioInput->format = AudioFormat{0, 0, SampleFormat::float32};
    AppModel& model = build();
    const int probes = f_->audioInput->probes.load();
    model.handleShortcutEvent(ShortcutEvent::toggleActivated);
    model.handleShortcutEvent(ShortcutEvent::toggleDeactivated);
    QTRY_VERIFY(model.errorMessage().has_value());
    QCOMPARE(*model.errorMessage(),
             QStringLiteral("No microphone is available. Choose an input in your desktop’s sound settings, then "
                            "dictate again."));
    QVERIFY(!model.microphoneGranted());
    QCOMPARE(model.sessionGeneration(), 0);
    QCOMPARE(f_->hud->shows, 0);
    QCOMPARE(model.targetApp(), std::nullopt);
    // No capture stream was opened to find out.
    QCOMPARE(f_->audioInput->probes.load(), probes);
    QCOMPARE(f_->audioInput->starts.load(), 0);
  }

  void engineFailure() {
    f_->audioInput->startFails = true;
    AppModel& model = build();
    model.handleShortcutEvent(ShortcutEvent::toggleActivated);
    QTRY_COMPARE(model.overlayPhase(), OverlayPhase::error);
    QVERIFY(model.errorMessage().has_value());
    QVERIFY(model.errorMessage()->contains("The device is busy."));
    QCOMPARE(model.status(), QStringLiteral("Idle"));
    QVERIFY(!model.isRecording());
    QCOMPARE(f_->hud->shows, 0);
    QCOMPARE(model.sessionGeneration(), 1);
    QCOMPARE(model.targetApp(), std::optional<RunningApplication>(editor));
    QVERIFY(!model.isEditSession());
    QVERIFY(FlowLog::matching("engine start failed: ").size() == 1);
  }

  // A refused or failed start ends the toggle session, so the next tap starts again.
  void failedStartEndsTheShortcutSession_data() {
    QTest::addColumn<bool>("refuseMicrophone");
    QTest::newRow("refused microphone") << true;
    QTest::newRow("engine failure") << false;
  }
  void failedStartEndsTheShortcutSession() {
    QFETCH(bool, refuseMicrophone);
    if (refuseMicrophone)
      f_->audioInput->format = AudioFormat{0, 0, SampleFormat::float32};
    else
      f_->audioInput->startFails = true;
    AppModel& model = build();
    model.handleShortcutEvent(ShortcutEvent::toggleActivated);
    model.handleShortcutEvent(ShortcutEvent::toggleDeactivated);
    QTRY_VERIFY(model.errorMessage().has_value());
    QCOMPARE(model.shortcutSession().activeMode, std::nullopt);
    f_->audioInput->format = AudioFormat{16000.0, 1, SampleFormat::float32};
    f_->audioInput->startFails = false;
    model.handleShortcutEvent(ShortcutEvent::toggleActivated);
    QTRY_VERIFY(model.isRecording());
    QVERIFY(FlowLog::all().contains("event toggleActivated -> start(toggle)"));
  }

  void targetOfTheStart_data() {
    QTest::addColumn<bool>("none");
    QTest::newRow("this app frontmost") << false;
    QTest::newRow("none frontmost") << true;
  }
  void targetOfTheStart() {
    QFETCH(bool, none);
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIEnabled(true);
    model.setAIGenerateEnabled(true);
    field_->selectedTextValue = QStringLiteral("selected words");
    field_->valueValue = QStringLiteral("the field");
    f_->workspace->frontmost = none ? std::nullopt : std::optional<RunningApplication>(f_->workspace->current);
    QVERIFY(startRecording(model));
    QCOMPARE(model.pendingSelection().has_value(), false);
    QCOMPARE(model.pendingContext(), std::nullopt);
    QVERIFY(!model.isEditSession());
    if (none) {
      QCOMPARE(model.targetApp(), std::nullopt);
      QCOMPARE(model.activeProfile(), ContextProfile::generic);
    }
    QVERIFY(FlowLog::matching("selection captured").isEmpty());
  }

  void editAndGenerateWithASelection_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("generate");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("isEdit");
    QTest::addColumn<std::optional<QString>>("context");
    const std::optional<QString> none;
    const std::optional<QString> field = QStringLiteral("the whole field");
    QTest::newRow("edit on, selection") << true << false << true << true << none;
    QTest::newRow("edit off, generate on, selection") << false << true << true << false << none;
    QTest::newRow("both on, selection") << true << true << true << true << none;
    QTest::newRow("generate on, no selection") << false << true << false << false << field;
    QTest::newRow("edit on, no selection") << true << false << false << false << none;
  }
  void editAndGenerateWithASelection() {
    QFETCH(bool, edit);
    QFETCH(bool, generate);
    QFETCH(bool, selection);
    QFETCH(bool, isEdit);
    QFETCH(std::optional<QString>, context);
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIEnabled(edit);
    model.setAIGenerateEnabled(generate);
    field_->valueValue = QStringLiteral("the whole field");
    if (selection) field_->selectedTextValue = QStringLiteral("selected words");
    QVERIFY(startRecording(model));
    QCOMPARE(model.pendingSelection().has_value(), selection);
    if (selection) QCOMPARE(model.pendingSelection()->text, QStringLiteral("selected words"));
    QCOMPARE(model.isEditSession(), isEdit);
    QCOMPARE(model.pendingContext(), context);
    if (selection)
      QCOMPARE(FlowLog::matching("selection captured"),
               QStringList{QStringLiteral("selection captured: app=com.apple.TextEdit selection=14 chars edit=%1")
                               .arg(isEdit ? "true" : "false")});
  }

  // A start while another one is still launching is refused: it does not clear the running
  // transcript, reach the engine, or end the first one's edit session.
  void startDuringLaunchIsRefused() {
    FakeGate gate;
    f_->speechRecognizer->status = SpeechRecognizer::AssetStatus::supported;
    f_->speechRecognizer->installGate = &gate;
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIEnabled(true);
    field_->selectedTextValue = QStringLiteral("selected words");
    model.toggleDictation();
    QTRY_COMPARE(model.status(), QStringLiteral("Loading the on-device model for en-US…"));
    QVERIFY(model.isEditSession());
    model.toggleDictation();
    model.handleShortcutEvent(ShortcutEvent::holdActivated);
    QCoreApplication::processEvents();
    QCOMPARE(model.sessionGeneration(), 1);
    gate.open();
    QTRY_VERIFY(model.isRecording());
    QVERIFY(model.isEditSession());
    QVERIFY(model.pendingSelection().has_value());
    QCOMPARE(model.errorMessage(), std::nullopt);
    QCOMPARE(f_->hud->shows, 1);
  }

  // ---- live transcript and level

  void finalsJoinedAsReceived_data() {
    QTest::addColumn<QStringList>("finals");
    QTest::addColumn<QString>("joined");
    QTest::newRow("space kept") << QStringList{"Hello", " world"} << "Hello world";
    QTest::newRow("run together") << QStringList{"Hello", "world"} << "Helloworld";
  }
  void finalsJoinedAsReceived() {
    QFETCH(QStringList, finals);
    QFETCH(QString, joined);
    f_->speechRecognizer->finals.clear();
    for (const QString& s : finals) f_->speechRecognizer->finals.push_back({s, true});
    AppModel& model = build();
    model.setAutoInsert(false);
    QVERIFY(startRecording(model));
    QSignalSpy volatileSpy(&model, &AppModel::volatileTextChanged);
    f_->audioInput->deliver(std::vector<float>(1600, 0.1f));
    QTRY_VERIFY(!model.volatileText().isEmpty());
    QVERIFY(model.volatileText().startsWith("heard "));
    QCOMPARE(model.cleanedText(), model.cleanedTextForCurrentMode());
    QVERIFY(stopRecording(model));
    QCOMPARE(model.finalizedText(), joined);
    QCOMPARE(model.volatileText(), QString());
  }

  void levelSmoothing() {
    AppModel& model = build();
    QVERIFY(startRecording(model));
    // One loud buffer, then silence.
    std::vector<float> loud(1024, 1.0f);
    f_->audioInput->deliver(loud);
    QTRY_COMPARE(model.levels().size(), 1);
    QCOMPARE(model.level(), 1.0f);
    f_->audioInput->deliver(std::vector<float>(1024 * 99, 0.0f));
    QTRY_COMPARE(model.levels().size(), 72);
    // Each silent buffer keeps 72 % of the level before it.
    const AppModel::Levels levels = model.levels();
    for (qsizetype i = 1; i < levels.size(); ++i) QVERIFY(qFuzzyCompare(levels[i], levels[i - 1] * 0.72f));
    QCOMPARE(model.level(), levels.last());
  }

  // ---- the generate trigger

  void trigger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<std::optional<QString>>("instruction");
    const std::optional<QString> none;
    QTest::newRow("comma and full stop") << "Generate, write a haiku." << "generate" << std::optional<QString>("write a haiku");
    QTest::newRow("capitals and colon") << "GENERATE: x" << "generate" << std::optional<QString>("x");
    QTest::newRow("longer word") << "generated text" << "generate" << none;
    QTest::newRow("trigger alone") << "  generate \n" << "generate" << std::optional<QString>("");
    QTest::newRow("two-word trigger") << "Make a list of fruit" << "make text" << std::optional<QString>("a list of fruit");
    QTest::newRow("not at the start") << "please generate a poem" << "generate" << none;
    QTest::newRow("empty text") << "   " << "generate" << none;
    QTest::newRow("blank trigger") << "generate a poem" << "  " << none;
    // A trigger setting holding punctuation still matches.
    QTest::newRow("trigger with a comma") << "Generate, a poem" << "generate," << std::optional<QString>("a poem");
    QTest::newRow("trigger with a hyphen") << "E-mail: dear Bob" << "e-mail" << std::optional<QString>("dear Bob");
    QTest::newRow("hyphen trigger, longer word") << "e-mails are due" << "e-mail" << none;
    QTest::newRow("quoted trigger") << "write: a note" << "“write”" << std::optional<QString>("a note");
  }
  void trigger() {
    QFETCH(QString, text);
    QFETCH(QString, trigger);
    QFETCH(std::optional<QString>, instruction);
    QCOMPARE(AppModel::generateInstruction(text, trigger), instruction);
  }

  // ---- stop and routing

  void providerTranscription_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("switchedOff");
    QTest::addColumn<QString>("finalText");
    QTest::newRow("provider text replaces") << 200 << false << "Provider words";
    QTest::newRow("failure keeps on-device") << 500 << false << "Hello world";
    QTest::newRow("switched off mid-dictation") << 200 << true << "Hello world";
  }
  void providerTranscription() {
    QFETCH(int, status);
    QFETCH(bool, switchedOff);
    QFETCH(QString, finalText);
    AppModel& model = build();
    configureLocalAI(model);
    model.setAutoInsert(false);
    model.setAITranscriptionModel(QStringLiteral("whisper-local"));
    QVERIFY(model.providerTranscriptionActive());
    server_->script << Answer{status, status == 200 ? QByteArray("{\"text\":\"Provider words\"}")
                                                    : QByteArray("{\"error\":{\"message\":\"busy\"}}")};
    QVERIFY(startRecording(model));
    QVERIFY(model.remoteTranscriptionThisSession());
    f_->audioInput->deliver(std::vector<float>(16000, 0.2f));
    if (switchedOff) model.setAITranscriptionEnabled(false);
    QVERIFY(stopRecording(model));
    QCOMPARE(model.finalizedText(), finalText);
    QCOMPARE(server_->requests.size(), switchedOff ? 0 : 1);
    if (!switchedOff) QVERIFY(server_->requests[0].path.endsWith("/audio/transcriptions"));
    if (status != 200) {
      QVERIFY(model.errorMessage().has_value());
      QVERIFY(model.errorMessage()->startsWith(
          QStringLiteral("Provider transcription failed; used the on-device transcript. ")));
      QCOMPARE(FlowLog::matching("provider transcription failed: ").size(), 1);
    } else if (!switchedOff) {
      QCOMPARE(FlowLog::matching("transcription ok: provider=custom chars=14 ms=").size(), 1);
    }
    // The recording is gone in every case.
    QCOMPARE(QDir(f_->platform().paths.temporary).entryList(QDir::Files), QStringList());
  }

  // A language an on-device model serves is heard on it, and the log says which; one without a
  // model records for provider transcription as any dictation does, the provider's words its
  // only ones, and without provider transcription its start is refused.
  void languagesWithoutAnOnDeviceModel_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<bool>("provider");
    QTest::addColumn<int>("status");  // the provider's answer
    QTest::addColumn<bool>("listens");
    QTest::addColumn<QString>("finalText");
    QTest::addColumn<QString>("error");  // empty: none; else the start of the message
    QTest::addColumn<QString>("speechLog");
    const QString none;
    QTest::newRow("British English on the US model")
        << Language::englishGB << false << 200 << true << "Hello world" << none
        << "speech: locale en-GB is recognised with the en-US model";
    QTest::newRow("Spanish, no provider transcription")
        << Language::spanish << false << 200 << false << "" << "Speech recognition is not available for locale es-ES on this computer."
        << none;
    QTest::newRow("Spanish, provider transcription")
        << Language::spanish << true << 200 << true << "Provider words" << none
        << "speech: no on-device model for locale es-ES; recording for provider transcription only";
    QTest::newRow("Spanish, the provider fails")
        << Language::spanish << true << 500 << true << ""
        << "Provider transcription failed; this language has no on-device transcript. "
        << "speech: no on-device model for locale es-ES; recording for provider transcription only";
  }
  void languagesWithoutAnOnDeviceModel() {
    QFETCH(Language, language);
    QFETCH(bool, provider);
    QFETCH(int, status);
    QFETCH(bool, listens);
    QFETCH(QString, finalText);
    QFETCH(QString, error);
    QFETCH(QString, speechLog);
    f_->speechRecognizer->servedBy = {{QStringLiteral("en-GB"), QStringLiteral("en-US")}};
    AppModel& model = build();
    model.setLanguage(language);
    model.setAutoInsert(false);
    if (provider) {
      configureLocalAI(model);
      model.setAITranscriptionModel(QStringLiteral("whisper-local"));
      QVERIFY(model.providerTranscriptionActive());
      server_->script << Answer{status, status == 200 ? QByteArray("{\"text\":\"Provider words\"}")
                                                      : QByteArray("{\"error\":{\"message\":\"busy\"}}")};
    }
    QVERIFY(finish(model.start(), *f_->scheduler));
    QCOMPARE(model.isRecording(), listens);
    QCOMPARE(FlowLog::matching("speech: "), speechLog.isEmpty() ? QStringList() : QStringList{speechLog});
    if (!listens) {
      QCOMPARE(model.errorMessage(), std::optional<QString>(error));
      QCOMPARE(model.status(), QStringLiteral("Idle"));
      QCOMPARE(model.overlayPhase(), OverlayPhase::error);
      QVERIFY(f_->hud->calls.isEmpty());
      QCOMPARE(f_->audioInput->starts.load(), 0);
      return;
    }
    // Listening as any dictation: the overlay up, the meter moving.
    QCOMPARE(model.overlayPhase(), OverlayPhase::listening);
    QCOMPARE(f_->hud->calls, QStringList{"show"});
    f_->audioInput->deliver(std::vector<float>(16000, 0.2f));
    QTRY_VERIFY(!model.levels().isEmpty());
    QVERIFY(stopRecording(model));
    QCOMPARE(model.finalizedText(), finalText);
    QCOMPARE(f_->speechRecognizer->log->sessions, language == Language::spanish ? 0 : 1);
    if (provider) {
      QCOMPARE(server_->requests.size(), 1);
      QVERIFY(server_->requests[0].body.contains("name=\"language\"\r\n\r\nes\r\n"));
    }
    if (error.isEmpty()) {
      QCOMPARE(model.errorMessage(), std::nullopt);
    } else {
      QVERIFY(model.errorMessage().has_value());
      QVERIFY2(model.errorMessage()->startsWith(error), qPrintable(*model.errorMessage()));
    }
    QCOMPARE(QDir(f_->platform().paths.temporary).entryList(QDir::Files), QStringList());
  }

  void staleTranscriptionIsNotRouted() {
    AppModel& model = build();
    configureLocalAI(model);
    model.setAITranscriptionModel(QStringLiteral("whisper-local"));
    QVERIFY(model.providerTranscriptionActive());
    server_->script << Answer{200, "{\"text\":\"Provider words\"}", 1000};
    QVERIFY(startRecording(model));
    f_->audioInput->deliver(std::vector<float>(16000, 0.2f));
    bool stopped = false;
    [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
      co_await t;
      *done = true;
    }(model.stop(), &stopped);
    QTRY_COMPARE(model.status(), QStringLiteral("Transcribing…"));
    model.incrementSessionGeneration();  // a newer one has begun, in another application
    model.setTargetApp(browser);
    QTRY_VERIFY(stopped);
    QCOMPARE(model.finalizedText(), QStringLiteral("Hello world"));
    QCOMPARE(model.status(), QStringLiteral("Transcribing…"));
    QCOMPARE(f_->hud->hides, 0);
    QCOMPARE(field_->setCalls.load(), 0);
    // Kept in the history with the on-device words, not the provider's late ones.
    QCOMPARE(model.history().size(), 1);
    QCOMPARE(model.history().first().text, QStringLiteral("Hello world"));
    QCOMPARE(model.history().first().raw, std::optional<QString>(QStringLiteral("Hello world")));
    QCOMPARE(model.history().first().appName, QStringLiteral("TextEdit"));
    QCOMPARE(QDir(f_->platform().paths.temporary).entryList(QDir::Files), QStringList());
  }

  void generateBeforeEdit() {
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIEnabled(true);
    model.setAIGenerateEnabled(true);
    model.setAutoInsert(false);
    field_->selectedTextValue = QStringLiteral("selected words");
    server_->script << Answer{200, chatAnswer("A poem.")};
    QVERIFY(dictate(model, QStringLiteral("Generate, a poem about it.")));
    QVERIFY(model.isGenerateSession());
    QVERIFY(!model.isEditSession());
    QCOMPARE(model.cleanedText(), QStringLiteral("A poem."));
    QCOMPARE(server_->requests.size(), 1);
    // The selection went as context.
    QVERIFY(server_->requests[0].body.contains("selected words"));
    QCOMPARE(FlowLog::matching("generate request: "),
             QStringList{"generate request: app=com.apple.TextEdit instruction=15 context=14 chars"});
  }

  void noPolishForCode_data() {
    QTest::addColumn<QString>("app");
    QTest::addColumn<int>("requests");
    QTest::newRow("code editor") << "com.microsoft.VSCode" << 0;
    QTest::newRow("terminal") << "com.apple.Terminal" << 0;
    QTest::newRow("text editor") << "com.apple.TextEdit" << 1;
  }
  void noPolishForCode() {
    QFETCH(QString, app);
    QFETCH(int, requests);
    f_->workspace->frontmost = FakeWorkspace::app(300, app);
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIPolishEnabled(true);
    model.setAutoInsert(false);
    server_->script << Answer{200, chatAnswer("Please send the report today.")};
    QVERIFY(dictate(model, QStringLiteral("please send the report today")));
    QCOMPARE(server_->requests.size(), requests);
  }

  // A second stop while the engine stops is ignored: one routing, one insertion, one record.
  void secondStopWhileStopping() {
    AppModel& model = build();
    QVERIFY(startRecording(model));
    bool first = false, second = false;
    auto watch = [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
      co_await t;
      *done = true;
    };
    watch(model.stop(), &first);
    QCOMPARE(model.status(), QStringLiteral("Finishing…"));
    watch(model.stop(), &second);
    QTRY_VERIFY(first && second);
    QCOMPARE(FlowLog::count("stop ignored: engine is already stopping"), 1);
    QCOMPARE(FlowLog::count("engine stopped"), 1);
    QCOMPARE(field_->setCalls.load(), 1);
    QCOMPARE(model.history().size(), 1);
    QCOMPARE(f_->hud->hides, 1);
  }

  // ---- finishing

  void aiFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("generate without instruction") << "generate" << "Generate." << true << 200
                                                  << "Say what to generate after “generate”.";
    QTest::newRow("generate request fails") << "generate" << "generate a poem" << true << 500 << "*";
    QTest::newRow("edit without instruction") << "edit" << " " << true << 200
                                              << "No instruction heard. Select text and say what to change.";
    QTest::newRow("edit request fails") << "edit" << "make it shorter" << true << 500 << "*";
    QTest::newRow("edit, AI gone") << "edit" << "make it shorter" << false << 200
                                   << "AI isn't configured. Add an endpoint, model and key in Settings.";
  }
  void aiFailures() {
    QFETCH(QString, kind);
    QFETCH(QString, transcript);
    QFETCH(bool, configured);
    QFETCH(int, status);
    QFETCH(QString, message);
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIEnabled(kind == "edit");
    model.setAIGenerateEnabled(kind == "generate");
    if (kind == "edit") field_->selectedTextValue = QStringLiteral("selected words");
    server_->script << Answer{status, status == 200 ? chatAnswer("Answer.") : QByteArray("{\"error\":{\"message\":\"down\"}}")};
    f_->speechRecognizer->finals = {{transcript, true}};
    QVERIFY(startRecording(model));
    if (!configured) model.setAIEndpoint(QString());
    QVERIFY(stopRecording(model));
    QVERIFY(model.errorMessage().has_value());
    if (message != "*") QCOMPARE(*model.errorMessage(), message);
    QCOMPARE(model.overlayPhase(), OverlayPhase::error);
    QCOMPARE(model.status(), QStringLiteral("Idle"));
    QCOMPARE(model.history().size(), 0);
    QCOMPARE(field_->setCalls.load(), 0);
    QCOMPARE(f_->hud->calls, (QStringList{"show", "hide"}));
  }

  // An edit that began on the on-device model finds it gone at the stop: its own message.
  void editWithTheOnDeviceModelGone() {
    f_->languageModel->state = LanguageModel::Availability::available;
    f_->defaults->setString("aiProvider", "apple");  // a profile that chose it keeps it
    AppModel& model = build();
    QCOMPARE(model.aiProvider(), AIProvider::apple);
    model.setAIEnabled(true);
    field_->selectedTextValue = QStringLiteral("selected words");
    f_->speechRecognizer->finals = {{"make it shorter", true}};
    QVERIFY(startRecording(model));
    QVERIFY(model.isEditSession());
    f_->languageModel->state = LanguageModel::Availability::deviceNotEligible;
    QVERIFY(stopRecording(model));
    QCOMPARE(*model.errorMessage(),
             QStringLiteral("Apple Intelligence is unavailable. This computer doesn’t support Apple Intelligence."));
    QCOMPARE(model.overlayPhase(), OverlayPhase::error);
    QCOMPARE(model.status(), QStringLiteral("Idle"));
    QCOMPARE(f_->hud->calls, (QStringList{"show", "hide"}));
  }

  // The edit on the on-device model asks for 1600 tokens, and its answer is used like any.
  void editOnTheOnDeviceModel() {
    f_->languageModel->state = LanguageModel::Availability::available;
    f_->defaults->setString("aiProvider", "apple");  // a profile that chose it keeps it
    AppModel& model = build();
    model.setAIEnabled(true);
    model.setAutoInsert(false);
    field_->selectedTextValue = QStringLiteral("selected words");
    field_->identity = 7;
    f_->languageModel->answer = QStringLiteral("Fewer words.");
    QVERIFY(dictate(model, QStringLiteral("make it shorter")));
    QCOMPARE(f_->languageModel->requests.size(), 1);
    QCOMPARE(f_->languageModel->requests[0].maximumResponseTokens, 1600);
    QCOMPARE(f_->languageModel->requests[0].instructions, AppModel::editPrompt() + "Document.");
    QCOMPARE(model.cleanedText(), QStringLiteral("Fewer words."));
    QCOMPARE(model.overlayPhase(), OverlayPhase::done);
  }

  void polishOutcomes_data() {
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("requests");
    QTest::newRow("accepted") << "please send the report today" << 200 << QByteArray("Please send the report today!")
                              << "Please send the report today!" << 1;
    QTest::newRow("rejected") << "please send the report today" << 200 << QByteArray("Sure! Here is the report.")
                              << "Please send the report today" << 1;
    QTest::newRow("failed") << "please send the report today" << 500 << QByteArray() << "Please send the report today"
                            << 1;
    QTest::newRow("three words") << "send it today" << 200 << QByteArray("x") << "Send it today" << 0;
  }
  void polishOutcomes() {
    QFETCH(QString, transcript);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, result);
    QFETCH(int, requests);
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIPolishEnabled(true);
    server_->script << Answer{status, status == 200 ? chatAnswer(answer) : QByteArray("{}")};
    QVERIFY(dictate(model, transcript));
    QCOMPARE(server_->requests.size(), requests);
    QCOMPARE(model.cleanedText(), result);
    QCOMPARE(field_->lastSetText, result);
    QCOMPARE(model.overlayPhase(), OverlayPhase::done);
    QCOMPARE(model.errorMessage(), std::nullopt);
    QCOMPARE(model.aiProcessing(), std::nullopt);
    QCOMPARE(model.history().size(), 1);
  }

  // A result that comes after a newer dictation began is dropped: the newer one owns what is
  // shown and inserted. The older dictation is still kept in the history, with its text
  // before AI and its own application, so no dictation vanishes.
  void staleResultsAreKeptInHistory_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");  // the provider's answer
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("raw");  // the record's raw text; its text is the one before AI
    QTest::newRow("generate, answer") << "generate" << 200 << "generate a poem" << "a poem";
    QTest::newRow("generate, failure") << "generate" << 500 << "generate a poem" << "a poem";
    QTest::newRow("polish, answer") << "polish" << 200 << "please send the report today"
                                    << "please send the report today";
    QTest::newRow("polish, failure") << "polish" << 500 << "please send the report today"
                                     << "please send the report today";
    QTest::newRow("edit, answer") << "edit" << 200 << "make it better" << "make it better";
    QTest::newRow("edit, failure") << "edit" << 500 << "make it better" << "make it better";
  }
  void staleResultsAreKeptInHistory() {
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, transcript);
    QFETCH(QString, raw);
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIGenerateEnabled(kind == "generate");
    model.setAIPolishEnabled(kind == "polish");
    model.setAIEnabled(kind == "edit");
    if (kind == "edit") field_->selectedTextValue = QStringLiteral("selected words");
    server_->script << Answer{status, status == 200 ? chatAnswer("Late answer here now.") : QByteArray("{}"), 1000};
    f_->speechRecognizer->finals = {{transcript, true}};
    QVERIFY(startRecording(model));
    QCOMPARE(model.isEditSession(), kind == "edit");
    bool stopped = false;
    [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
      co_await t;
      *done = true;
    }(model.stop(), &stopped);
    QTRY_COMPARE(server_->requests.size(), 1);
    // What went to the AI: the cleaned text for a polish, the spoken instruction otherwise.
    const QString beforeAI = kind == "polish" ? model.cleanedText() : raw;
    QVERIFY(!beforeAI.isEmpty());
    model.incrementSessionGeneration();  // a newer dictation has begun, in another application
    model.setTargetApp(browser);
    QTRY_VERIFY(stopped);
    QCOMPARE(model.history().size(), 1);
    const DictationRecord record = model.history().first();
    QCOMPARE(record.text, beforeAI);
    QCOMPARE(record.raw, std::optional<QString>(raw));
    QCOMPARE(record.appName, QStringLiteral("TextEdit"));
    // Nothing else of the older dictation shows.
    QCOMPARE(field_->setCalls.load(), 0);
    QCOMPARE(f_->keyEventPoster->sessionsBegun, 0);
    QCOMPARE(f_->hud->hides, 0);
    QCOMPARE(model.overlayPhase(), OverlayPhase::processing);
    QCOMPARE(model.errorMessage(), std::nullopt);
    QVERIFY(FlowLog::matching(kind + " failed").isEmpty());
    if (kind != "polish" && status == 200)
      QCOMPARE(FlowLog::count("discarding stale " + kind + " result"), 1);
    // The record is on disk too, as every other one.
    const QList<DictationRecord> saved = HistoryFile::load(model.historyFileURL()).records;
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().text, beforeAI);
  }

  void editPromptAndFence() {
    f_->workspace->frontmost = FakeWorkspace::app(300, QStringLiteral("com.microsoft.VSCode"));
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIEnabled(true);
    field_->selectedTextValue = QStringLiteral("int x = 1;");
    field_->identity = 7;
    server_->script << Answer{200, chatAnswer("```\\nint y = 2;\\n```")};
    QVERIFY(dictate(model, QStringLiteral("rename x to y")));
    QCOMPARE(server_->requests.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(server_->requests[0].body).object();
    QCOMPARE(body["max_tokens"].toInt(), 1600);
    const QJsonArray messages = body["messages"].toArray();
    const QString system = messages[0].toObject()["content"].toString();
    QCOMPARE(AppModel::editPrompt().size(), 792);
    QVERIFY(AppModel::editPrompt().startsWith("You are a precise text editor inside a dictation app on Linux.\n"));
    QCOMPARE(system, AppModel::editPrompt() + "Code.");
    QCOMPARE(messages[1].toObject()["content"].toString(),
             QStringLiteral("<selected_text>\nint x = 1;\n</selected_text>\n\n<spoken_instruction>\nrename x to "
                            "y\n</spoken_instruction>"));
    QCOMPARE(model.cleanedText(), QStringLiteral("int y = 2;"));
    QCOMPARE(field_->lastSetText, QStringLiteral("int y = 2;"));
    QCOMPARE(model.overlayPhase(), OverlayPhase::done);
    QCOMPARE(model.aiProcessing(), std::optional<AIProcessing>(AIProcessing::edit));
  }

  void editSelectionChanged_data() {
    QTest::addColumn<bool>("history");
    QTest::newRow("history on") << true;
    QTest::newRow("history off") << false;
  }
  void editSelectionChanged() {
    QFETCH(bool, history);
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIEnabled(true);
    model.setHistoryEnabled(history);
    field_->selectedTextValue = QStringLiteral("selected words");
    field_->identity = 7;
    server_->script << Answer{200, chatAnswer("New words."), 1000};
    f_->speechRecognizer->finals = {{"make it better", true}};
    QVERIFY(startRecording(model));
    bool stopped = false;
    [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
      co_await t;
      *done = true;
    }(model.stop(), &stopped);
    QTRY_COMPARE(server_->requests.size(), 1);
    field_->selectedTextValue = QStringLiteral("other");
    QTRY_VERIFY(stopped);
    QCOMPARE(*model.errorMessage(), history ? QStringLiteral("The selection changed before the rewrite finished — the "
                                                             "result is in History.")
                                            : QStringLiteral("The selection changed before the rewrite finished."));
    QCOMPARE(model.overlayPhase(), OverlayPhase::error);
    QCOMPARE(model.cleanedText(), QStringLiteral("New words."));
    QCOMPARE(model.history().size(), history ? 1 : 0);
    QCOMPARE(field_->setCalls.load(), 0);
  }

  void autoInsertOffStillChecksTheSelection() {
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIEnabled(true);
    model.setAutoInsert(false);
    field_->selectedTextValue = QStringLiteral("selected words");
    field_->identity = 7;
    server_->script << Answer{200, chatAnswer("New words.")};
    QVERIFY(dictate(model, QStringLiteral("make it better")));
    QCOMPARE(model.overlayPhase(), OverlayPhase::done);
    QCOMPARE(field_->setCalls.load(), 0);
    QCOMPARE(model.cleanedText(), QStringLiteral("New words."));
  }

  void plainFinish() {
    AppModel& model = build();
    // An empty transcript: done, "Idle", nothing recorded or inserted.
    QVERIFY(dictate(model, QString()));
    QCOMPARE(model.overlayPhase(), OverlayPhase::done);
    QCOMPARE(model.status(), QStringLiteral("Idle"));
    QCOMPARE(model.history().size(), 0);
    QCOMPARE(field_->setCalls.load(), 0);
    // An engine error during the dictation keeps its phase; the text still goes in.
    f_->speechRecognizer->finals = {{"one two three", true}};
    f_->speechRecognizer->failAfterSamples = 100;
    QVERIFY(startRecording(model));
    f_->audioInput->deliver(std::vector<float>(1600, 0.1f));
    QTRY_COMPARE(model.overlayPhase(), OverlayPhase::error);
    QCOMPARE(model.status(), QStringLiteral("Error"));
    f_->speechRecognizer->failAfterSamples = -1;
    model.appendFinalizedText(QStringLiteral("kept words"));
    QVERIFY(stopRecording(model));
    QCOMPARE(model.overlayPhase(), OverlayPhase::error);
    QCOMPARE(model.cleanedText(), QStringLiteral("Kept words"));
    QCOMPARE(field_->lastSetText, model.cleanedText());
  }

  // An edit whose answer came while it was current completes into the application it began
  // with, and leaves status, phase and overlay to the dictation that started meanwhile.
  void editCompletesIntoItsOwnTarget() {
    auto held = std::make_shared<HeldElement>();
    held->valueValue = QString();
    held->selectedTextValue = QStringLiteral("selected words");
    held->identity = 7;
    field_ = held;
    f_->accessibility->systemFocus = held;
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIEnabled(true);
    server_->script << Answer{200, chatAnswer("New words.")};
    f_->speechRecognizer->finals = {{"make it better", true}};
    QVERIFY(startRecording(model));
    QVERIFY(model.isEditSession());
    // The selection check waits until the test lets it go.
    held->hold();
    bool stopped = false;
    [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
      co_await t;
      *done = true;
    }(model.stop(), &stopped);
    QTRY_COMPARE(model.cleanedText(), QStringLiteral("New words."));
    // A newer dictation begins in another application.
    f_->workspace->frontmost = browser;
    model.incrementSessionGeneration();
    model.setTargetApp(browser);
    model.setStatus(QStringLiteral("Listening…"));
    model.setOverlayPhase(OverlayPhase::listening);
    f_->workspace->activationMovesFront = true;
    held->release();
    QDeadlineTimer deadline(10000);
    while (!stopped && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      f_->scheduler->advance(std::chrono::milliseconds(10));
    }
    QVERIFY(stopped);
    QCOMPARE(f_->workspace->activated.value(0), editor);
    QCOMPARE(field_->lastSetText, QStringLiteral("New words."));
    QCOMPARE(model.status(), QStringLiteral("Listening…"));
    QCOMPARE(model.overlayPhase(), OverlayPhase::listening);
    QCOMPARE(f_->hud->hides, 0);
  }

  // ---- insertion

  void insertionPolicy_data() {
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("electron");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("working");  // the services that succeed: a, t, p
    QTest::addColumn<QString>("attempts");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QString>("path");
    const QString failed = "Could not insert text. Check Accessibility permission.";
    QTest::newRow("direct off, browser") << false << "org.mozilla.firefox" << false << "hi" << "atp" << "p"
                                         << "app=org.mozilla.firefox preferPaste=no reason=direct"
                                         << "clipboard paste";
    QTest::newRow("native, accessibility") << true << "com.apple.TextEdit" << false << "hi" << "atp" << "a"
                                           << "app=com.apple.TextEdit preferPaste=no reason=direct" << "accessibility";
    QTest::newRow("native, typing") << true << "com.apple.TextEdit" << false << "hi" << "tp" << "at"
                                    << "app=com.apple.TextEdit preferPaste=no reason=direct" << "synthetic typing";
    QTest::newRow("native, line feed skips typing") << true << "com.apple.TextEdit" << false << "first newline second" << "tp" << "ap"
                                                    << "app=com.apple.TextEdit preferPaste=no reason=direct"
                                                    << "clipboard paste";
    QTest::newRow("browser prefix") << true << "com.google.Chrome.canary" << false << "hi" << "atp" << "p"
                                    << "app=com.google.Chrome.canary preferPaste=yes reason=browser"
                                    << "clipboard paste (web/rich text)";
    QTest::newRow("notes") << true << "com.apple.Notes" << false << "hi" << "atp" << "p"
                           << "app=com.apple.Notes preferPaste=yes reason=notes" << "clipboard paste (web/rich text)";
    QTest::newRow("notes prefix only") << true << "com.apple.Notes2" << false << "hi" << "atp" << "a"
                                       << "app=com.apple.Notes2 preferPaste=no reason=direct" << "accessibility";
    QTest::newRow("slack") << true << "com.tinyspeck.slackmacgap" << false << "hi" << "atp" << "p"
                           << "app=com.tinyspeck.slackmacgap preferPaste=yes reason=slack"
                           << "clipboard paste (web/rich text)";
    QTest::newRow("electron, paste fails") << true << "linux.chat" << true << "hi" << "at" << "pt"
                                           << "app=linux.chat preferPaste=yes reason=electron" << "synthetic typing";
    QTest::newRow("electron code editor") << true << "com.microsoft.VSCode" << true << "hi" << "atp" << "t"
                                          << "app=com.microsoft.VSCode preferPaste=no reason=direct"
                                          << "synthetic typing";
    QTest::newRow("browser, all fail") << true << "org.mozilla.firefox" << false << "hi" << "" << "pat"
                                       << "app=org.mozilla.firefox preferPaste=yes reason=browser" << failed;
    QTest::newRow("native, all fail") << true << "com.apple.TextEdit" << false << "hi" << "" << "atp"
                                      << "app=com.apple.TextEdit preferPaste=no reason=direct" << failed;
  }
  void insertionPolicy() {
    QFETCH(bool, direct);
    QFETCH(QString, identifier);
    QFETCH(bool, electron);
    QFETCH(QString, text);
    QFETCH(QString, working);
    QFETCH(QString, attempts);
    QFETCH(QString, policy);
    QFETCH(QString, path);
    QTemporaryDir install;
    if (electron) {
      QDir(install.path()).mkpath("resources");
      QFile asar(install.filePath("resources/app.asar"));
      QVERIFY(asar.open(QIODevice::WriteOnly));
    }
    const RunningApplication app = FakeWorkspace::app(300, identifier, {}, electron ? install.path() : QString());
    f_->workspace->frontmost = app;
    field_->setResult = working.contains('a') ? AccessibilityError::success : AccessibilityError::failure;
    f_->keyEventPoster->canType = working.contains('t');
    f_->keyEventPoster->chordSucceeds = working.contains('p');
    AppModel& model = build();
    model.setUseDirectInsertion(direct);
    QVERIFY(dictate(model, text));
    QStringList order;
    for (const QString& line : FlowLog::all()) {
      if (line.startsWith("clipboard paste declined")) order << "declined";
    }
    const int pastes = int(f_->keyEventPoster->chords().count(KeyEventPoster::Chord::paste));
    const int axCalls = field_->setCalls.load();
    const int typings = f_->keyEventPoster->sessionsBegun;
    QCOMPARE(pastes, int(attempts.count('p')));
    QCOMPARE(axCalls, int(attempts.count('a')));
    QCOMPARE(typings, int(attempts.count('t')));
    QCOMPARE(FlowLog::matching("insertion policy: "), QStringList{"insertion policy: " + policy});
    if (path.startsWith("Could not")) {
      QCOMPARE(model.errorMessage(), std::optional<QString>(path));
      QVERIFY(FlowLog::matching("insertion path: ").isEmpty());
    } else {
      QCOMPARE(FlowLog::matching("insertion path: "), QStringList{"insertion path: " + path});
      QCOMPARE(model.errorMessage(), std::nullopt);
    }
    if (attempts.startsWith('p') && attempts.size() > 1) QCOMPARE(order, QStringList{"declined"});
    QCOMPARE(model.lastInsertedText(), model.cleanedText());
  }

  void blankTextChangesNothing() {
    AppModel& model = build();
    model.setLastInsertedText(QStringLiteral("earlier"));
    f_->accessibility->trusted = false;
    QVERIFY(dictate(model, QStringLiteral("  ")));
    QCOMPARE(model.errorMessage(), std::nullopt);
    QVERIFY(FlowLog::matching("insertion policy").isEmpty());
    QCOMPARE(model.lastInsertedText(), QStringLiteral("earlier"));
  }

  // With the desktop's accessibility switched off only the accessibility path is barred:
  // typing and paste run in the policy's order, and the text about turning accessibility on
  // comes only when nothing got the text in and accessibility would have been tried.
  void insertionWithAccessibilityOff_data() {
    QTest::addColumn<bool>("direct");
    QTest::addColumn<bool>("electron");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("working");  // the services that succeed: t, p
    QTest::addColumn<QString>("attempts");
    QTest::addColumn<QString>("path");  // the path taken, or the message
    const QString turnOn = QStringLiteral(
        "Text is ready, but accessibility needs to be turned on in your desktop’s settings to insert it into other "
        "apps.");
    const QString failed = QStringLiteral("Could not insert text. Check Accessibility permission.");
    QTest::newRow("typing") << true << false << "hello there" << "tp" << "t" << "synthetic typing";
    QTest::newRow("line feed: paste") << true << false << "first newline second" << "tp" << "p" << "clipboard paste";
    QTest::newRow("typing fails: paste") << true << false << "hello there" << "p" << "tp" << "clipboard paste";
    QTest::newRow("nothing gets through") << true << false << "hello there" << "" << "tp" << turnOn;
    QTest::newRow("direct off: paste") << false << false << "hello there" << "p" << "p" << "clipboard paste";
    QTest::newRow("direct off, paste fails") << false << false << "hello there" << "" << "p" << failed;
    QTest::newRow("electron, nothing gets through") << true << true << "hello there" << "" << "pt" << failed;
  }
  void insertionWithAccessibilityOff() {
    QFETCH(bool, direct);
    QFETCH(bool, electron);
    QFETCH(QString, text);
    QFETCH(QString, working);
    QFETCH(QString, attempts);
    QFETCH(QString, path);
    QTemporaryDir install;
    if (electron) {
      QDir(install.path()).mkpath("resources");
      QFile asar(install.filePath("resources/app.asar"));
      QVERIFY(asar.open(QIODevice::WriteOnly));
    }
    const RunningApplication app =
        FakeWorkspace::app(300, QStringLiteral("linux.editor"), {}, electron ? install.path() : QString());
    f_->workspace->frontmost = app;
    field_->setResult = AccessibilityError::success;  // would take the text, were it asked
    f_->keyEventPoster->canType = working.contains('t');
    f_->keyEventPoster->chordSucceeds = working.contains('p');
    AppModel& model = build();
    model.setUseDirectInsertion(direct);
    f_->accessibility->trusted = false;
    QVERIFY(dictate(model, text));
    QCOMPARE(field_->setCalls.load(), 0);
    QCOMPARE(int(f_->keyEventPoster->chords().count(KeyEventPoster::Chord::paste)), int(attempts.count('p')));
    QCOMPARE(f_->keyEventPoster->sessionsBegun, int(attempts.count('t')));
    QVERIFY(!model.accessibilityGranted());
    QCOMPARE(model.lastInsertedText(), model.cleanedText());
    if (!path.endsWith(QLatin1Char('.'))) {  // a path; the messages are sentences
      QCOMPARE(FlowLog::matching("insertion path: "), QStringList{"insertion path: " + path});
      QCOMPARE(model.errorMessage(), std::nullopt);
    } else {
      QCOMPARE(model.errorMessage(), std::optional<QString>(path));
      QVERIFY(FlowLog::matching("insertion path: ").isEmpty());
    }
    QCOMPARE(model.history().size(), 1);
  }

  void pasteAgain() {
    AppModel& model = build();
    model.setCleanedText(QStringLiteral("A result."));
    model.handleShortcutEvent(ShortcutEvent::copyAgainTriggered);
    QCoreApplication::processEvents();
    QCOMPARE(field_->setCalls.load(), 0);
    QVERIFY(FlowLog::all().contains("event copyAgainTriggered -> paste again"));
    QVERIFY(dictate(model, QStringLiteral("hello there")));
    QCOMPARE(field_->setCalls.load(), 1);
    // Into whichever application is frontmost now, without activating anything.
    f_->workspace->frontmost = browser;
    f_->keyEventPoster->chordSucceeds = true;
    model.pasteAgain();
    QCOMPARE(f_->workspace->activated.size(), 0);
    QCOMPARE(f_->keyEventPoster->chords().count(KeyEventPoster::Chord::paste), 1);
    QCOMPARE(f_->pasteboard->string(), std::optional<QString>(model.cleanedText()));
  }

  // Keys and pastes wait until the window manager has really brought the target up.
  void insertionWaitsForItsTarget_data() {
    QTest::addColumn<int>("arrivesAfterMs");  // -1: never
    QTest::newRow("comes up late") << 200;
    QTest::newRow("never comes up") << -1;
  }
  void insertionWaitsForItsTarget() {
    QFETCH(int, arrivesAfterMs);
    AppModel& model = build();
    f_->speechRecognizer->finals = {{"hello there", true}};
    QVERIFY(startRecording(model));
    f_->workspace->frontmost = browser;  // the user moved on
    f_->workspace->activationMovesFront = false;
    bool stopped = false;
    [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
      co_await t;
      *done = true;
    }(model.stop(), &stopped);
    QTRY_COMPARE(f_->workspace->activated.size(), 1);
    QCOMPARE(f_->workspace->activated[0], editor);
    f_->scheduler->advance(std::chrono::milliseconds(150));
    QCOMPARE(field_->setCalls.load(), 0);
    QVERIFY(!stopped);
    if (arrivesAfterMs >= 0) {
      f_->scheduler->advance(std::chrono::milliseconds(arrivesAfterMs - 150));
      f_->workspace->frontmost = editor;
    }
    f_->scheduler->advance(std::chrono::milliseconds(400));
    QTRY_VERIFY(stopped);
    if (arrivesAfterMs >= 0) {
      QCOMPARE(field_->setCalls.load(), 1);
      QCOMPARE(model.errorMessage(), std::nullopt);
    } else {
      QCOMPARE(field_->setCalls.load(), 0);
      QCOMPARE(f_->keyEventPoster->chords().size(), 0);
      QCOMPARE(f_->keyEventPoster->sessionsBegun, 0);
      QCOMPARE(*model.errorMessage(),
               QStringLiteral("Could not insert text. The window you dictated into did not come to the front."));
    }
    QCOMPARE(f_->hud->hides, 1);
  }

  // A text ready while the user holds a modifier key (the shortcut's, pressed again for the
  // next dictation) goes in once, after the release: nothing is even tried while the key is
  // down, and the target is brought up only then. Still held at the time-out, the paths run
  // and those that post keys refuse.
  void insertionWaitsForTheModifierRelease_data() {
    QTest::addColumn<QString>("route");          // "typing" or "paste"
    QTest::addColumn<int>("releaseAfterMs");    // -1: held past the time-out
    QTest::newRow("typing, released") << "typing" << 700;
    QTest::newRow("paste first, released") << "paste" << 700;
    QTest::newRow("typing, held past the time-out") << "typing" << -1;
  }
  void insertionWaitsForTheModifierRelease() {
    QFETCH(QString, route);
    QFETCH(int, releaseAfterMs);
    const bool paste = route == "paste";
    field_->setResult = AccessibilityError::failure;  // no accessibility write: keys are needed
    AppModel& model = build();
    AppModel::FlowTimings timings = model.flowTimings();
    timings.modifierReleaseTimeout = std::chrono::milliseconds(5000);
    model.setFlowTimings(timings);
    f_->speechRecognizer->finals = {{"hello there", true}};
    if (paste) f_->workspace->frontmost = browser;
    QVERIFY(startRecording(model));
    f_->workspace->activated.clear();
    const RunningApplication target = model.targetApp().value();
    f_->workspace->frontmost = editor;  // the user is elsewhere while the key is down
    f_->keyEventPoster->modifierHeld = true;
    bool stopped = false;
    [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
      co_await t;
      *done = true;
    }(model.stop(), &stopped);
    QTRY_COMPARE(FlowLog::count("insertion waits for the modifier keys to be released"), 1);
    f_->scheduler->advance(std::chrono::milliseconds(500));
    QVERIFY(!stopped);
    QCOMPARE(f_->keyEventPoster->refusedWhileHeld.load(), 0);
    QCOMPARE(f_->keyEventPoster->sessionsBegun, 0);
    QCOMPARE(f_->keyEventPoster->chords().size(), 0);
    QCOMPARE(field_->setCalls.load(), 0);
    QCOMPARE(f_->workspace->activated.size(), 0);
    if (releaseAfterMs >= 0) {
      f_->scheduler->advance(std::chrono::milliseconds(releaseAfterMs - 500));
      QVERIFY(!stopped);
      f_->keyEventPoster->modifierHeld = false;
      f_->scheduler->advance(std::chrono::milliseconds(20));
    } else {
      f_->scheduler->advance(std::chrono::milliseconds(5000));
    }
    QTRY_VERIFY(stopped);
    const bool released = releaseAfterMs >= 0;
    QCOMPARE(f_->workspace->activated.size() >= 1, target != editor);
    if (released) {
      QCOMPARE(FlowLog::matching("modifier keys released after ").size(), 1);
      QCOMPARE(f_->keyEventPoster->refusedWhileHeld.load(), 0);
      if (paste) {
        QCOMPARE(f_->keyEventPoster->chords(), QList<KeyEventPoster::Chord>{KeyEventPoster::Chord::paste});
        QCOMPARE(f_->pasteboard->string(), std::optional<QString>(QStringLiteral("Hello there")));
      } else {
        QCOMPARE(f_->keyEventPoster->typed.join(QString()), QStringLiteral("Hello there"));
        QCOMPARE(f_->keyEventPoster->sessionsBegun, 1);
      }
      QCOMPARE(model.errorMessage(), std::nullopt);
    } else {
      QCOMPARE(FlowLog::matching("a modifier key is still held after ").size(), 1);
      QVERIFY(f_->keyEventPoster->refusedWhileHeld.load() > 0);
      QVERIFY(f_->keyEventPoster->typed.isEmpty());
      QCOMPARE(*model.errorMessage(), QStringLiteral("Could not insert text. Check Accessibility permission."));
    }
    QCOMPARE(model.history().size(), 1);
  }

  // Two texts that wait for the same release go in in the order they came, each once.
  void textsWaitingForTheReleaseKeepTheirOrder() {
    field_->setResult = AccessibilityError::failure;
    AppModel& model = build();
    f_->keyEventPoster->modifierHeld = true;
    int stopped = 0;
    auto track = [](QCoro::Task<> t, int* done) -> QCoro::Task<> {
      co_await t;
      ++*done;
    };
    f_->speechRecognizer->finals = {{"first words", true}};
    QVERIFY(startRecording(model));
    track(model.stop(), &stopped);
    QTRY_COMPARE(FlowLog::count("insertion waits for the modifier keys to be released"), 1);
    f_->speechRecognizer->finals = {{"second words", true}};
    QVERIFY(startRecording(model));
    track(model.stop(), &stopped);
    QTRY_COMPARE(FlowLog::count("insertion waits for the modifier keys to be released"), 2);
    f_->scheduler->advance(std::chrono::milliseconds(300));
    QCOMPARE(stopped, 0);
    QVERIFY(f_->keyEventPoster->typed.isEmpty());
    f_->keyEventPoster->modifierHeld = false;
    f_->scheduler->advance(std::chrono::milliseconds(50));
    QTRY_COMPARE(stopped, 2);
    QCOMPARE(f_->keyEventPoster->typed.join(QString()), QStringLiteral("First wordsSecond words"));
    QCOMPARE(f_->keyEventPoster->sessionsBegun, 2);
    QCOMPARE(model.history().size(), 2);
  }

  // The key pressed again after the wait saw it up, before the text was posted (the next
  // hold-to-talk dictation right after a release): the keys refused go in after that release,
  // once, and the user's clipboard is left as it was.
  void modifierPressedAgainBeforeTheKeysArePosted_data() {
    QTest::addColumn<QString>("route");  // "typing" or "paste"
    QTest::newRow("typing") << "typing";
    QTest::newRow("paste first") << "paste";
  }
  void modifierPressedAgainBeforeTheKeysArePosted() {
    QFETCH(QString, route);
    const bool paste = route == "paste";
    field_->setResult = AccessibilityError::failure;  // no accessibility write: keys are needed
    AppModel& model = build();
    PasteboardItem copy;
    copy.formats.append({Pasteboard::stringType(), QByteArray("the user's copy")});
    f_->pasteboard->setByOther({copy});
    f_->speechRecognizer->finals = {{"hello there", true}};
    if (paste) f_->workspace->frontmost = browser;
    QVERIFY(startRecording(model));
    bool pressed = false;
    f_->keyEventPoster->beforePost = [&] {
      if (pressed) return;
      pressed = true;
      f_->keyEventPoster->modifierHeld = true;
    };
    bool stopped = false;
    [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
      co_await t;
      *done = true;
    }(model.stop(), &stopped);
    QTRY_COMPARE(FlowLog::count("a modifier key went down before the text was posted; waiting for its release again"), 1);
    QVERIFY(f_->keyEventPoster->refusedWhileHeld.load() > 0);
    QVERIFY(f_->keyEventPoster->typed.isEmpty());
    QCOMPARE(f_->pasteboard->string(), std::optional<QString>(QStringLiteral("the user's copy")));
    f_->scheduler->advance(std::chrono::milliseconds(300));
    QVERIFY(!stopped);
    f_->keyEventPoster->modifierHeld = false;
    f_->scheduler->advance(std::chrono::milliseconds(20));
    QTRY_VERIFY(stopped);
    if (paste) {
      QCOMPARE(f_->keyEventPoster->chords(), QList<KeyEventPoster::Chord>{KeyEventPoster::Chord::paste});
    } else {
      QCOMPARE(f_->keyEventPoster->typed.join(QString()), QStringLiteral("Hello there"));
      QCOMPARE(f_->keyEventPoster->sessionsBegun, 1);
    }
    QCOMPARE(model.errorMessage(), std::nullopt);
    QCOMPARE(model.history().size(), 1);
  }

  // ---- preview

  void preview() {
    AppModel& model = build();
    model.setOverlayPhase(OverlayPhase::error);
    model.previewOverlay();
    QCOMPARE(model.sessionGeneration(), 1);
    QCOMPARE(model.overlayPhase(), OverlayPhase::listening);
    QCOMPARE(model.targetApp(), std::optional<RunningApplication>(editor));
    QCOMPARE(model.previewText(), std::optional<QString>("This is how the overlay looks while you dictate."));
    QCOMPARE(model.previewLevel(), std::optional<float>(0.6f));
    AppModel::Levels before;
    for (int tick = 0; tick < 28; ++tick) {
      QVERIFY(model.previewLevels().has_value());
      QCOMPARE(model.previewLevels()->size(), 72);
      for (float v : *model.previewLevels()) QVERIFY(v >= 0.06f && v <= 0.92f);
      // The history moves on by one value per tick.
      if (tick > 0) QCOMPARE(model.previewLevels()->mid(0, 71), before.mid(1));
      before = *model.previewLevels();
      QCOMPARE(f_->hud->hides, 0);
      f_->scheduler->advance(std::chrono::milliseconds(90));
    }
    QCOMPARE(f_->hud->calls, (QStringList{"show", "hide"}));
    QCOMPARE(model.overlayPhase(), OverlayPhase::error);
    QCOMPARE(model.previewText(), std::nullopt);
    QCOMPARE(model.previewLevels(), std::nullopt);
    QCOMPARE(model.recordingStartedAt(), std::nullopt);
  }

  void secondPreviewCancelsTheFirst() {
    AppModel& model = build();
    model.previewOverlay();
    f_->scheduler->advance(std::chrono::milliseconds(900));
    model.previewOverlay();
    f_->scheduler->advance(std::chrono::milliseconds(90 * 27));
    QCOMPARE(f_->hud->hides, 0);
    f_->scheduler->advance(std::chrono::milliseconds(90));
    QCOMPARE(f_->hud->calls, (QStringList{"show", "show", "hide"}));
    f_->scheduler->advance(std::chrono::milliseconds(5000));
    QCOMPARE(f_->hud->hides, 1);
  }

  // From a dictation's launch to its finish a preview does nothing: it would make the
  // dictation's results stale and drop them.
  void previewDuringADictation() {
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIPolishEnabled(true);
    server_->script << Answer{200, chatAnswer("Please send the report today."), 1000};
    f_->speechRecognizer->finals = {{"please send the report today", true}};
    QVERIFY(startRecording(model));
    model.previewOverlay();
    QCOMPARE(model.previewText(), std::nullopt);
    bool stopped = false;
    [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
      co_await t;
      *done = true;
    }(model.stop(), &stopped);
    QTRY_COMPARE(model.status(), QStringLiteral("Polishing…"));
    const qint64 generation = model.sessionGeneration();
    model.previewOverlay();
    QCOMPARE(model.sessionGeneration(), generation);
    QTRY_VERIFY(stopped);
    QCOMPARE(model.status(), QStringLiteral("Idle"));
    QCOMPARE(model.history().size(), 1);
    QCOMPARE(field_->lastSetText, QStringLiteral("Please send the report today."));
    // Afterwards previews run again.
    model.previewOverlay();
    QVERIFY(model.previewText().has_value());
  }

  // A dictation that starts during a preview ends it and clears its fields, so the preview
  // neither covers the transcript nor hides the overlay mid-dictation.
  void dictationEndsAPreview() {
    AppModel& model = build();
    model.previewOverlay();
    f_->scheduler->advance(std::chrono::milliseconds(450));
    // The clock stands still while the engine starts: the preview is still running then.
    model.start();
    QTRY_VERIFY(model.isRecording());
    QCOMPARE(model.previewText(), std::nullopt);
    QCOMPARE(model.previewLevels(), std::nullopt);
    QCOMPARE(model.previewLevel(), std::nullopt);
    f_->scheduler->advance(std::chrono::milliseconds(5000));
    QCOMPARE(f_->hud->calls, (QStringList{"show", "show"}));
    QCOMPARE(model.overlayPhase(), OverlayPhase::listening);
    QVERIFY(model.recordingStartedAt().has_value());
  }

  void destroyedMidDictation() {
    AppModel& model = build();
    configureLocalAI(model);
    model.setAIPolishEnabled(true);
    server_->script << Answer{200, chatAnswer("x"), 200};
    f_->speechRecognizer->finals = {{"please send the report today", true}};
    QVERIFY(startRecording(model));
    model.stop();
    QTRY_COMPARE(model.status(), QStringLiteral("Polishing…"));
    // The answer still comes; whatever event loop runs next must not touch the dead model.
    f_->model.reset();
  }
};

QTEST_GUILESS_MAIN(TestDictationFlow)
#include "tst_dictationflow.moc"
