// Shortcut events and the start of a dictation: from the guard to the moment the engine
// listens, and what the engine reports while it listens.
#include <QPointer>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <cmath>

#include "core/model/AppModel.h"
#include "core/model/FlowSupport.h"
#include "core/pipeline/SpeechEngine.h"
#include "core/platform/AudioInput.h"
#include "core/platform/Log.h"
#include "core/platform/Text.h"

namespace {

using FlowSupport::bundleOrNil;

QString actionText(const DictationShortcutAction& action) {
  switch (action.kind) {
    case DictationShortcutAction::Kind::start:
      return action.mode == RecordingTriggerMode::toggle ? QStringLiteral("start(toggle)")
                                                         : QStringLiteral("start(hold)");
    case DictationShortcutAction::Kind::stop: return QStringLiteral("stop");
    case DictationShortcutAction::Kind::switchedToToggle: return QStringLiteral("switchedToToggle");
  }
  return {};
}

// Whether the default input device exists. Unlike a probe that opens a stream, this leaves
// the device free, so the engine's own start right after never waits for it.
QCoro::Task<bool> microphoneAvailable(std::shared_ptr<AudioInput> audioInput) {
  if (!audioInput) co_return false;
  const auto probe = [audioInput] { return audioInput->inputFormat().isUsable(); };
  QFuture<bool> usable = QtConcurrent::run(probe);
  const bool available = co_await usable;
  co_return available;
}

}  // namespace

void AppModel::handleShortcutEvent(ShortcutEvent event) {
  if (event == ShortcutEvent::copyAgainTriggered) {
    qCInfo(lcShortcut, "event copyAgainTriggered -> paste again");
    pasteAgain();
    return;
  }
  DictationShortcutSessionController session = shortcutSession_;
  const QList<DictationShortcutAction> actions = session.handle(event);
  setShortcutSession(session);
  QStringList texts;
  for (const auto& action : actions) texts << actionText(action);
  qCInfo(lcShortcut, "event %s -> %s", qUtf8Printable(caseName(event)), qUtf8Printable(texts.join(u", ")));
  for (const auto& action : actions) {
    switch (action.kind) {
      case DictationShortcutAction::Kind::start:
        qCInfo(lcShortcut, "dictation start (%s)", action.mode == RecordingTriggerMode::toggle ? "toggle" : "hold");
        beginDictation();
        break;
      case DictationShortcutAction::Kind::stop:
        qCInfo(lcShortcut, "dictation stop");
        stop();
        break;
      case DictationShortcutAction::Kind::switchedToToggle: qCInfo(lcShortcut, "latched into toggle mode"); break;
    }
  }
}

void AppModel::beginDictation() {
  if (isRecording_) return;
  start();
}

void AppModel::toggleDictation() {
  if (isRecording_)
    stop();
  else
    start();
}

QCoro::Task<> AppModel::start() {
  // A start while another is still launching is refused like one during a recording: it
  // would clear the running transcript or be refused by the engine and end the other's edit.
  if (isRecording_ || launching_) co_return;
  launching_ = true;
  ++dictationsUnderWay_;
  QPointer<AppModel> self(this);
  // A start that gives up ends the shortcut session too, so that the next tap of the toggle
  // shortcut starts again instead of being taken for a stop.
  auto giveUp = [this] {
    launching_ = false;
    --dictationsUnderWay_;
    DictationShortcutSessionController session = shortcutSession_;
    session.activeMode.reset();
    setShortcutSession(session);
  };

  setErrorMessage(std::nullopt);
  const std::optional<RecordingTriggerMode> launchMode = shortcutSession_.activeMode;

  QCoro::Task<bool> probe = microphoneAvailable(platform_.audioInput);
  const bool granted = co_await probe;
  if (!self) co_return;
  if (!granted) {
    setMicrophoneGranted(false);
    setErrorMessage(
        QStringLiteral("No microphone is available. Choose an input in your desktop’s sound settings, then dictate "
                       "again."));
    giveUp();
    co_return;
  }
  setMicrophoneGranted(true);

  incrementSessionGeneration();
  setTargetApp(platform_.workspace ? platform_.workspace->frontmostApplication() : std::nullopt);
  resolveContextProfile(targetApp_);

  setPendingSelection(std::nullopt);
  setPendingContext(std::nullopt);
  setIsEditSession(false);
  setIsGenerateSession(false);
  setAIProcessing(std::nullopt);

  const auto isOtherApp = [this] {
    return targetApp_ && (!platform_.workspace || *targetApp_ != platform_.workspace->currentApplication());
  };
  if (((aiEnabled_ && aiConfigured()) || (aiGenerateEnabled_ && aiConfigured())) && isOtherApp()) {
    QFuture<std::optional<SelectionSnapshot>> capture = SelectionService::snapshot(platform_, targetApp_);
    std::optional<SelectionSnapshot> snapshot = co_await capture;
    if (!self) co_return;
    setPendingSelection(std::move(snapshot));
    setIsEditSession(aiEnabled_ && aiConfigured() && pendingSelection_.has_value());
    if (pendingSelection_) {
      qCInfo(lcAi, "selection captured: app=%s selection=%lld chars edit=%s", qUtf8Printable(bundleOrNil(targetApp_)),
             static_cast<long long>(Text::graphemeCount(pendingSelection_->text)), isEditSession_ ? "true" : "false");
    }
  }

  if (aiGenerateEnabled_ && aiConfigured() && !pendingSelection_ && isOtherApp())
    setPendingContext(SelectionService::contextText(platform_));

  setFinalizedText(QString());
  setVolatileText(QString());
  setCleanedText(QString());
  setLevel(0);
  setLevels({});

  installEngineCallbacks();
  engine_->contextualStrings = customVocabulary_;
  setRemoteTranscriptionThisSession(providerTranscriptionActive());
  engine_->recordsAudio = remoteTranscriptionThisSession_;

  // Which on-device model hears this language; without one, a dictation that records for
  // provider transcription goes on without on-device words, and any other is refused by the
  // engine.
  const QString locale = toRaw(language_);
  const std::optional<QString> model = engine_->onDeviceLocale(locale);
  recognizesOnDevice_ = model.has_value();
  if (model) {
    qCInfo(lcSpeech, "speech: locale %s is recognised with the %s model", qUtf8Printable(locale),
           qUtf8Printable(*model));
  } else if (remoteTranscriptionThisSession_) {
    qCInfo(lcSpeech, "speech: no on-device model for locale %s; recording for provider transcription only",
           qUtf8Printable(locale));
  }

  std::optional<QString> failure;
  QCoro::Task<> listening = engine_->start(locale);
  try {
    co_await listening;
  } catch (...) {
    failure = FlowSupport::describe(std::current_exception());
  }
  if (!self) co_return;

  if (failure) {
    qCCritical(lcShortcut, "engine start failed: %s", qUtf8Printable(*failure));
    setErrorMessage(*failure);
    setStatus(QStringLiteral("Idle"));
    setOverlayPhase(OverlayPhase::error);
    setPendingSelection(std::nullopt);
    setIsEditSession(false);
    giveUp();
    co_return;
  }

  launching_ = false;
  setIsRecording(true);
  setStatus(QStringLiteral("Listening…"));
  setRecordingStartedAt(platform_.scheduler->now());
  // A preview still running would cover the transcript and later hide the overlay of this
  // dictation and put an old phase back.
  if (previewTask_) {
    previewTask_->cancel();
    setPreviewText(std::nullopt);
    setPreviewLevels(std::nullopt);
    setPreviewLevel(std::nullopt);
  }
  setOverlayPhase(OverlayPhase::listening);
  hud_->show(*this);
  qCInfo(lcShortcut, "engine listening");

  if (launchMode && !shortcutSession_.activeMode) {
    qCInfo(lcShortcut, "session ended during launch -> stopping");
    QCoro::Task<> stopping = stop();
    co_await stopping;
  }
}

void AppModel::installEngineCallbacks() {
  QPointer<AppModel> self(this);
  engine_->onResult = [self](const QString& text, bool isFinal) {
    if (!self) return;
    if (isFinal) {
      self->appendFinalizedText(text);
      self->setVolatileText(QString());
    } else {
      self->setVolatileText(text);
    }
    self->refreshCleaned();
  };
  engine_->onError = [self](const LocalizedError& error) {
    if (!self) return;
    self->setErrorMessage(error.description());
    self->setStatus(QStringLiteral("Error"));
    self->setOverlayPhase(OverlayPhase::error);
  };
  engine_->onStatus = [self](const QString& text) {
    if (self) self->setStatus(text);
  };
  // The capture thread only hands the value on: the model is the main thread's. The engine
  // belongs to the model and stops its capture before the model is gone, and work posted
  // for a destroyed model is dropped.
  std::shared_ptr<Scheduler> scheduler = platform_.scheduler;
  AppModel* model = this;
  engine_->onAudioLevel = [scheduler, model](float level) {
    scheduler->post(model, [model, level] { model->pushLevel(level); });
  };
}

void AppModel::resolveContextProfile(const std::optional<RunningApplication>& app) {
  if (const std::optional<ContextProfile> fixed = profile(contextMode_)) {
    setActiveProfile(*fixed);
    setActiveProfileWasDetected(false);
  } else {
    setActiveProfile(platform_.workspace ? ContextDetector::detect(*platform_.workspace, app)
                                         : ContextProfile::generic);
    setActiveProfileWasDetected(true);
  }
  setHasContext(true);
  qCInfo(lcContext, "context: mode=%s profile=%s detected=%s app=%s", qUtf8Printable(toRaw(contextMode_)),
         qUtf8Printable(toRaw(activeProfile_)), activeProfileWasDetected_ ? "true" : "false",
         qUtf8Printable(bundleOrNil(app)));
}

void AppModel::pushLevel(float raw) {
  const float lifted = std::pow(raw, 0.65f);
  const float decayed = level_ * 0.72f;
  setLevel(lifted > decayed ? lifted : decayed);
  appendLevel(level_);
  if (levels_.size() > 72) removeLevels(0, levels_.size() - 72);
}
