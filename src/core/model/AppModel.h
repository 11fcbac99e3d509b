#pragma once
// The one model of the application: every preference, the live state of the dictation under
// way, the permission flags, the history and capture status and the AI settings. It owns the
// speech engine, the shortcut backend and the overlay presenter for its whole life. Main
// thread only: every read, write and operation happens there.
//
// Each tracked property has a getter, a setter and a <name>Changed signal. A setter always
// stores the new value and signals only when it differs (ModelEquality.h). The in-place
// mutations (appending to finalizedText, a list append, insert or removal, one map entry)
// always signal, and so does every write of shortcutSession and pendingSelection.
//
// The signal of contextMode is contextModeValueChanged: contextModeChanged() is the operation
// that applies a newly chosen mode.
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/insertion/SelectionService.h"
#include "core/model/AppModelTypes.h"
#include "core/model/DictationRecord.h"
#include "core/model/HUDPresenter.h"
#include "core/model/ModelEquality.h"
#include "core/model/SettingsPane.h"
#include "core/pipeline/AIProvider.h"
#include "core/pipeline/AIService.h"
#include "core/pipeline/ContextProfile.h"
#include "core/pipeline/Personalization.h"
#include "core/platform/Platform.h"
#include "core/platform/Scheduler.h"
#include "core/platform/Workspace.h"
#include "core/shortcuts/DictationShortcutSessionController.h"
#include "core/shortcuts/ShortcutModels.h"

class SpeechEngine;
class ShortcutBackend;
class UserDefaults;
class SecretStore;
class PasteService;

// A main-thread task the model keeps so that it can be cancelled: a shared handle, equal
// only to itself and its copies. The task checks isCancelled() at each of its steps.
class TaskHandle {
 public:
  TaskHandle() : state_(std::make_shared<State>()) {}
  void cancel() const { state_->cancelled = true; }
  bool isCancelled() const { return state_->cancelled; }
  friend bool operator==(const TaskHandle& a, const TaskHandle& b) { return a.state_ == b.state_; }
  friend bool operator!=(const TaskHandle& a, const TaskHandle& b) { return !(a == b); }

 private:
  struct State {
    bool cancelled = false;
  };
  std::shared_ptr<State> state_;
};

// Declares a tracked property in one line: its Q_PROPERTY, a getter, a setter applying the
// change rule, the <name>Changed signal and the field, which follows the macro and takes the
// initial value: `LORVANE_PROPERTY(bool, isRecording, setIsRecording) = false;`. moc expands
// the macro as the compiler does, so the property is as if written out.
#define LORVANE_TRACKED_PROPERTY(Type, name, setter, rule)                                                    \
  Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)                                           \
                                                                                                              \
 public:                                                                                                      \
  const Type& name() const { return name##_; }                                                                \
  void setter(Type value) { ModelEquality::rule(name##_, std::move(value), this, &AppModel::name##Changed); } \
  Q_SIGNAL void name##Changed();                                                                              \
                                                                                                              \
 private:                                                                                                     \
  Type name##_

// Signals only when the new value differs.
#define LORVANE_PROPERTY(Type, name, setter) LORVANE_TRACKED_PROPERTY(Type, name, setter, assign)
// Signals on every write.
#define LORVANE_ALWAYS_PROPERTY(Type, name, setter) LORVANE_TRACKED_PROPERTY(Type, name, setter, assignAlways)

class AppModel final : public QObject {
  Q_OBJECT
  // The tracked properties are declared with their fields below; these are the derived ones
  // and contextMode, whose signal has another name.
  Q_PROPERTY(ContextMode contextMode READ contextMode WRITE setContextMode NOTIFY contextModeValueChanged)
  Q_PROPERTY(bool aiConfigured READ aiConfigured NOTIFY aiStateChanged)
  Q_PROPERTY(bool aiRunsOnDevice READ aiRunsOnDevice NOTIFY aiStateChanged)
  Q_PROPERTY(bool providerTranscriptionActive READ providerTranscriptionActive NOTIFY aiStateChanged)
  Q_PROPERTY(bool aiReady READ aiReady NOTIFY aiStateChanged)
  Q_PROPERTY(QString generateTriggerDisplay READ generateTriggerDisplay NOTIFY aiStateChanged)

 public:
  using OverlayStyle = ::OverlayStyle;
  using OverlayPhase = ::OverlayPhase;
  using AIProcessing = ::AIProcessing;
  using CleanMode = ::CleanMode;
  using Language = ::Language;
  using Levels = QList<float>;
  using ProviderConfigs = QMap<QString, AIProviderConfig>;
  using TranscriptionModels = QMap<QString, QString>;
  using TimePoint = Scheduler::TimePoint;

  // The history keeps at most this many records, newest first.
  static constexpr qsizetype maximumHistory = 200;

  // Builds the model in its fixed start-up order: fields, collaborators, preferences, the
  // legacy API key, the key state, the history, the capture status, the shortcut callbacks,
  // the shortcut configuration with the event tap, and last the permission state.
  AppModel(const Platform& platform, std::unique_ptr<HUDPresenter> hud, QObject* parent = nullptr);
  ~AppModel() override;

  const Platform& platform() const { return platform_; }
  SpeechEngine& engine() { return *engine_; }
  // The views that record a shortcut switch its capture mode.
  ShortcutBackend& shortcuts() { return *shortcuts_; }
  const ShortcutBackend& shortcuts() const { return *shortcuts_; }
  HUDPresenter& hud() { return *hud_; }

  // ---- In-place mutations: each always signals.
  void appendFinalizedText(const QString& text);
  void appendLevel(float level);
  void removeLevels(qsizetype from, qsizetype count);
  // Appends to previewLevels, starting from an empty list when there is none.
  void appendPreviewLevel(float level);
  void removePreviewLevels(qsizetype from, qsizetype count);
  void appendCustomVocabulary(const QString& word);
  void removeCustomVocabularyIf(const std::function<bool(const QString&)>& predicate);
  void appendWordReplacement(const WordReplacement& entry);
  void replaceWordReplacement(qsizetype index, const WordReplacement& entry);
  void removeWordReplacementsIf(const std::function<bool(const WordReplacement&)>& predicate);
  void insertHistory(qsizetype index, const DictationRecord& record);
  void removeHistory(qsizetype from, qsizetype count);
  void removeHistoryIf(const std::function<bool(const DictationRecord&)>& predicate);
  void setAIProviderConfig(const QString& provider, const AIProviderConfig& config);
  void setAITranscriptionModelEntry(const QString& provider, const QString& model);
  // sessionGeneration + 1, always announced.
  void incrementSessionGeneration();

  // ---- Preferences.
  void persistPreferences();
  // Applies the contextMode the caller has just set, then saves and re-cleans.
  void contextModeChanged();
  void completeOnboarding();
  void addVocabulary(const QString& word);
  void removeVocabulary(const QString& word);
  bool addReplacement(const QString& heard, const QString& replacement);
  void removeReplacement(const QString& id);
  // Public for tests; the model calls them while loading.
  static ShortcutConfiguration migrateLegacyTrigger(UserDefaults& defaults);
  static AIProvider inferAIProvider(const UserDefaults& defaults, SecretStore& secrets);
  // A Boolean key as the preferences read it: a number is true when non-zero, a text when it
  // begins with y, t or a digit 1 to 9 (any case); none when the key is absent.
  static std::optional<bool> readBool(const UserDefaults& defaults, const QString& key);

  // ---- AI configuration (derived values are computed on every read; aiStateChanged tells
  // when one of their stored inputs changed).
  bool aiConfigured() const;
  bool aiRunsOnDevice() const;
  bool providerTranscriptionActive() const;
  bool aiReady() const;
  QString generateTriggerDisplay() const;
  // The request record for the current provider; reads the keyring on every call.
  std::optional<AIService::Configuration> aiConfiguration() const;
  void refreshAIKeyState();
  bool saveAIKey(const QString& key);
  void selectAIProvider(AIProvider provider);
  // Every outcome, failures included, comes back as text.
  QCoro::Task<QString> testAIConnection();
  // What the AI calls are made with: the platform's services and the model's HTTP sessions.
  AIService::Services aiServices() const;

  // ---- Cleanup by mode.
  void refreshCleaned();
  QString cleanedTextForCurrentMode() const;

  // ---- History and capture log.
  // The capture file; "history.json" lies beside it.
  QString captureFileURL() const;
  QString historyFileURL() const;
  void loadHistory();
  void recordHistory(const QString& raw, const QString& cleaned);
  // The same for a dictation of its own target (the finishing steps keep theirs: a newer
  // dictation may have taken targetApp over).
  void recordHistory(const QString& raw, const QString& cleaned, const std::optional<RunningApplication>& app);
  void saveHistory();
  void deleteHistory(const DictationRecord& record);
  void clearHistory();
  void captureDictation(const QString& raw, const QString& cleaned, const QString& kind);
  void refreshCaptureStatus();
  void revealCaptureFile();
  void clearCaptureFile();

  // ---- What the settings panes display. Both are computed on every read.
  // Where the AI provider's requests go, phrased for display.
  QString settingsProviderHost() const;
  // Whether the capture file exists right now; no change signal of its own.
  bool settingsCaptureFileExists() const;

  // ---- Permissions, activation, relaunch.
  void refreshPermissions();
  void applyActivation();
  void relaunch();
  // How the app quits after a relaunch; QCoreApplication::quit() unless a test sets another.
  void setQuitHook(std::function<void()> hook) { quitHook_ = std::move(hook); }

  // ---- Shortcut events (the dictation flow).
  void handleShortcutEvent(ShortcutEvent event);
  // ---- The dictation flow. Each asynchronous step runs on the main thread, holds the model
  // weakly across its waits and never throws.
  // The menu's start and stop item: stops a recording dictation, else starts one.
  void toggleDictation();
  QCoro::Task<> start();
  QCoro::Task<> stop();
  // Inserts the current result again into the application frontmost now.
  void pasteAgain();
  // Shows the overlay with a sample sentence and a moving meter for 28 ticks.
  void previewOverlay();

  // The waits of the flow; tests shorten them.
  struct FlowTimings {
    // Between two ticks of the overlay preview.
    Scheduler::Duration previewInterval{90};
    // How long an insertion waits for the window manager to bring its target to the front,
    // and how often it looks.
    Scheduler::Duration activationTimeout{500};
    Scheduler::Duration activationPoll{10};
    // How long an insertion waits for the user to let go of a held modifier key (keys posted
    // meanwhile would carry it), and how often it looks. The key is often the shortcut's,
    // pressed again for the next dictation: the wait outlasts a spoken sentence or two.
    Scheduler::Duration modifierReleaseTimeout{60000};
    Scheduler::Duration modifierReleasePoll{10};
  };
  const FlowTimings& flowTimings() const { return flowTimings_; }
  void setFlowTimings(const FlowTimings& timings) { flowTimings_ = timings; }

  // The instruction that follows the generate trigger's first word at the start of the
  // text, or none when the text does not begin with that word.
  static std::optional<QString> generateInstruction(const QString& text, const QString& trigger);
  // Why a paste is tried before the direct paths: "notes", "browser", "slack", "electron".
  static std::optional<QString> pasteReason(const std::optional<RunningApplication>& app);
  static bool isElectron(const RunningApplication& app);
  // Code editors and terminals that never get the paste first.
  static const QSet<QString>& directTypingApps();
  // The rewrite instruction for a selection; the profile's name and "." follow it.
  static const QString& editPrompt();

 Q_SIGNALS:
  // The change signal of contextMode (contextModeChanged() is an operation).
  void contextModeValueChanged();
  // A stored input of aiConfigured, aiRunsOnDevice, providerTranscriptionActive, aiReady or
  // generateTriggerDisplay changed.
  void aiStateChanged();

 private:
  void loadPreferences();
  void wireShortcuts();
  void connectAIState();

  // The dictation flow's private steps.
  void beginDictation();
  void installEngineCallbacks();
  void resolveContextProfile(const std::optional<RunningApplication>& app);
  void pushLevel(float raw);
  QCoro::Task<> transcribeWithProvider(QString audioPath, qint64 generation);
  QCoro::Task<> finishGenerate(QString instruction, std::optional<QString> context, qint64 generation);
  QCoro::Task<> finishEdit(SelectionSnapshot selection);
  QCoro::Task<> finishPolish(QString base, QString raw, qint64 generation);
  QCoro::Task<> finishDictation(QString cleaned, QString raw);
  void failDictation(const QString& message);
  bool endsAfterAnswer(const char* step, qint64 generation, const std::exception_ptr& failure, const QString& spoken,
                       const std::optional<RunningApplication>& target);
  void reportMissingConfiguration();
  void closeOverlay();
  QCoro::Task<> insertText(QString text, std::optional<RunningApplication> target);
  QCoro::Task<> insertIntoFrontmostApp(std::optional<RunningApplication> target);
  QCoro::Task<bool> waitUntilFrontmost(RunningApplication app);
  QCoro::Task<> waitForModifierRelease();
  QCoro::Task<> runPreview(TaskHandle handle, OverlayPhase restore);
  PasteService& pasteService();

  FlowTimings flowTimings_;
  // From a start that passed its guard until its engine listens or the start gives up: a
  // second start meanwhile is refused.
  bool launching_ = false;
  // From a stop that passed its guard until the engine has stopped: a second stop is ignored.
  bool stopping_ = false;
  // Dictations between their launch and the end of their finishing step; no preview runs
  // while one is under way.
  int dictationsUnderWay_ = 0;
  // Insertions waiting for the user's modifier keys to go up, oldest first: they go on in
  // the order their texts came.
  QList<quint64> releaseQueue_;
  quint64 nextReleaseTicket_ = 0;
  // Whether an on-device model heard the current dictation's language; without one the
  // provider's transcript is the only one.
  bool recognizesOnDevice_ = true;
  // Made on the first insertion; shared so that its restore outlives it.
  std::shared_ptr<PasteService> paste_;

  const Platform platform_;
  std::shared_ptr<AIService::Sessions> aiSessions_;
  std::function<void()> quitHook_;

  // Tracked fields, in the model's declaration order.
  LORVANE_PROPERTY(bool, isRecording, setIsRecording) = false;
  LORVANE_PROPERTY(QString, finalizedText, setFinalizedText);
  LORVANE_PROPERTY(QString, volatileText, setVolatileText);
  LORVANE_PROPERTY(QString, cleanedText, setCleanedText);
  LORVANE_PROPERTY(QString, status, setStatus){QStringLiteral("Idle")};
  LORVANE_PROPERTY(std::optional<QString>, errorMessage, setErrorMessage);
  LORVANE_PROPERTY(OverlayPhase, overlayPhase, setOverlayPhase) = OverlayPhase::done;
  // On the platform scheduler's clock, so the elapsed time follows the same clock in tests.
  LORVANE_PROPERTY(std::optional<TimePoint>, recordingStartedAt, setRecordingStartedAt);
  LORVANE_PROPERTY(std::optional<QString>, previewText, setPreviewText);
  LORVANE_PROPERTY(std::optional<Levels>, previewLevels, setPreviewLevels);
  LORVANE_PROPERTY(std::optional<float>, previewLevel, setPreviewLevel);
  LORVANE_PROPERTY(float, level, setLevel) = 0;
  LORVANE_PROPERTY(Levels, levels, setLevels);
  LORVANE_PROPERTY(Language, language, setLanguage) = Language::englishUS;
  LORVANE_PROPERTY(CleanMode, cleanMode, setCleanMode) = CleanMode::rules;
  LORVANE_PROPERTY(QStringList, customVocabulary, setCustomVocabulary);
  LORVANE_PROPERTY(QList<WordReplacement>, wordReplacements, setWordReplacements);
  LORVANE_PROPERTY(bool, historyEnabled, setHistoryEnabled) = true;
  LORVANE_PROPERTY(QList<DictationRecord>, history, setHistory);
  LORVANE_PROPERTY(AIProvider, aiProvider, setAIProvider) = AIProvider::apple;
  LORVANE_PROPERTY(ProviderConfigs, aiProviderConfigs, setAIProviderConfigs);
  LORVANE_PROPERTY(bool, aiEnabled, setAIEnabled) = false;
  LORVANE_PROPERTY(bool, aiPolishEnabled, setAIPolishEnabled) = false;
  LORVANE_PROPERTY(bool, aiGenerateEnabled, setAIGenerateEnabled) = false;
  LORVANE_PROPERTY(QString, aiGenerateTrigger, setAIGenerateTrigger){QStringLiteral("generate")};
  LORVANE_PROPERTY(bool, aiTranscriptionEnabled, setAITranscriptionEnabled) = true;
  LORVANE_PROPERTY(QString, aiTranscriptionModel, setAITranscriptionModel){QStringLiteral("whisper-1")};
  LORVANE_PROPERTY(TranscriptionModels, aiTranscriptionModels, setAITranscriptionModels);
  LORVANE_PROPERTY(QString, aiEndpoint, setAIEndpoint){QStringLiteral("https://api.openai.com/v1")};
  LORVANE_PROPERTY(QString, aiModel, setAIModel){QStringLiteral("gpt-4.1-mini")};
  LORVANE_PROPERTY(bool, aiKeyConfigured, setAIKeyConfigured) = false;
  LORVANE_PROPERTY(bool, isEditSession, setIsEditSession) = false;
  LORVANE_PROPERTY(bool, isGenerateSession, setIsGenerateSession) = false;
  LORVANE_PROPERTY(std::optional<AIProcessing>, aiProcessing, setAIProcessing);

 public:
  ContextMode contextMode() const { return contextMode_; }
  void setContextMode(ContextMode value) {
    ModelEquality::assign(contextMode_, value, this, &AppModel::contextModeValueChanged);
  }

 private:
  ContextMode contextMode_ = ContextMode::auto_;

  LORVANE_PROPERTY(ContextProfile, activeProfile, setActiveProfile) = ContextProfile::generic;
  LORVANE_PROPERTY(bool, activeProfileWasDetected, setActiveProfileWasDetected) = true;
  LORVANE_PROPERTY(bool, hasContext, setHasContext) = false;
  LORVANE_PROPERTY(ShortcutConfiguration, shortcutConfiguration,
                   setShortcutConfiguration){ShortcutConfiguration::defaultConfiguration()};
  LORVANE_PROPERTY(bool, autoInsert, setAutoInsert) = true;
  LORVANE_PROPERTY(bool, useDirectInsertion, setUseDirectInsertion) = true;
  LORVANE_PROPERTY(OverlayStyle, overlayStyle, setOverlayStyle) = OverlayStyle::capsule;
  LORVANE_PROPERTY(bool, onboardingCompleted, setOnboardingCompleted) = false;
  LORVANE_PROPERTY(bool, captureDictations, setCaptureDictations) = false;
  LORVANE_PROPERTY(QString, captureStatus, setCaptureStatus);
  LORVANE_PROPERTY(bool, microphoneGranted, setMicrophoneGranted) = false;
  LORVANE_PROPERTY(bool, accessibilityGranted, setAccessibilityGranted) = false;

  // The collaborators, created in this order and never replaced.
  std::unique_ptr<SpeechEngine> engine_;
  std::unique_ptr<ShortcutBackend> shortcuts_;
  std::unique_ptr<HUDPresenter> hud_;

  LORVANE_PROPERTY(std::optional<RunningApplication>, targetApp, setTargetApp);
  LORVANE_ALWAYS_PROPERTY(DictationShortcutSessionController, shortcutSession, setShortcutSession);
  LORVANE_ALWAYS_PROPERTY(std::optional<SelectionSnapshot>, pendingSelection, setPendingSelection);
  LORVANE_PROPERTY(std::optional<QString>, pendingContext, setPendingContext);
  LORVANE_PROPERTY(bool, remoteTranscriptionThisSession, setRemoteTranscriptionThisSession) = false;
  LORVANE_PROPERTY(qint64, sessionGeneration, setSessionGeneration) = 0;
  LORVANE_PROPERTY(QString, lastInsertedText, setLastInsertedText);
  LORVANE_PROPERTY(bool, isRefreshingPermissions, setIsRefreshingPermissions) = false;
  LORVANE_PROPERTY(std::optional<TaskHandle>, previewTask, setPreviewTask);
  // A one-shot request to the settings view to show a pane; the view clears it. Not saved.
  LORVANE_PROPERTY(std::optional<SettingsPane>, requestedSettingsPane, setRequestedSettingsPane);
};

#undef LORVANE_PROPERTY
#undef LORVANE_ALWAYS_PROPERTY
#undef LORVANE_TRACKED_PROPERTY
