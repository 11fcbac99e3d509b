#include "core/model/AppModel.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/insertion/AXInsertService.h"
#include "core/pipeline/AIKeychain.h"
#include "core/pipeline/SpeechEngine.h"
#include "core/platform/Accessibility.h"
#include "core/platform/Log.h"
#include "core/shortcuts/ShortcutBackend.h"

AppModel::AppModel(const Platform& platform, std::unique_ptr<HUDPresenter> hud, QObject* parent)
    : QObject(parent),
      platform_(platform),
      aiSessions_(std::make_shared<AIService::Sessions>(platform.scheduler)),
      quitHook_([] { QCoreApplication::quit(); }) {
  // 1. The collaborators, after the fields' initial values.
  engine_ = std::make_unique<SpeechEngine>(platform_.audioInput, platform_.speechRecognizer, platform_.paths.temporary);
  shortcuts_ = std::make_unique<ShortcutBackend>(platform_.keyEventTap);
  hud_ = std::move(hud);
  connectAIState();

  // 2. The stored preferences, with their legacy migrations.
  loadPreferences();

  // 3. A legacy API key moves to the provider it belongs to; with apple, to the one the old
  // settings point at. The provider itself stays.
  if (platform_.secretStore) {
    const AIProvider target =
        aiProvider_ != AIProvider::apple ? aiProvider_ : inferAIProvider(*platform_.defaults, *platform_.secretStore);
    AIKeychain::migrateLegacyKey(*platform_.secretStore, target);
  }

  // 4. The key state of the current provider, after the migration.
  refreshAIKeyState();

  // 5., 6. The history file and the capture file's status.
  loadHistory();
  refreshCaptureStatus();

  // 7. The handlers are in place before the tap is first started, so a tap that cannot
  // start already reaches them.
  wireShortcuts();

  // 8. The configuration reaches the matcher; the tap starts unless every shortcut is off.
  shortcuts_->update(shortcutConfiguration_);
  if (!shortcutConfiguration_.isDisabled()) shortcuts_->ensureTap();

  // 9. Last, so the flags describe the state after the tap was first tried.
  refreshPermissions();
}

AppModel::~AppModel() = default;

void AppModel::connectAIState() {
  for (auto signal :
       {&AppModel::aiProviderChanged, &AppModel::aiEndpointChanged, &AppModel::aiModelChanged,
        &AppModel::aiKeyConfiguredChanged, &AppModel::aiTranscriptionEnabledChanged,
        &AppModel::aiTranscriptionModelChanged, &AppModel::aiEnabledChanged, &AppModel::aiPolishEnabledChanged,
        &AppModel::aiGenerateEnabledChanged, &AppModel::aiGenerateTriggerChanged}) {
    connect(this, signal, this, &AppModel::aiStateChanged);
  }
}

void AppModel::wireShortcuts() {
  QPointer<AppModel> self(this);
  shortcuts_->onEvent = [self](ShortcutEvent event) {
    if (self) self->handleShortcutEvent(event);
  };
  shortcuts_->onTapUnavailable = [self](const QString& message) {
    if (!self) return;
    self->setErrorMessage(message);
    self->refreshPermissions();
  };
  shortcuts_->onTapStatusChanged = [self](bool active) {
    if (!self) return;
    self->setAccessibilityGranted(self->platform_.accessibility && self->platform_.accessibility->isTrusted());
    if (active) self->setErrorMessage(std::nullopt);
  };
  AXInsertService::onUnverifiedInsert = [self] {
    if (self)
      self->setErrorMessage(
          QStringLiteral("Text may not have reached the app — it's in the transcript above if you need Copy."));
  };
}

// ---- In-place mutations.

void AppModel::appendFinalizedText(const QString& text) {
  finalizedText_ += text;
  Q_EMIT finalizedTextChanged();
}

void AppModel::appendLevel(float level) {
  levels_.append(level);
  Q_EMIT levelsChanged();
}

void AppModel::removeLevels(qsizetype from, qsizetype count) {
  levels_.remove(from, count);
  Q_EMIT levelsChanged();
}

void AppModel::appendPreviewLevel(float level) {
  if (!previewLevels_) previewLevels_.emplace();
  previewLevels_->append(level);
  Q_EMIT previewLevelsChanged();
}

void AppModel::removePreviewLevels(qsizetype from, qsizetype count) {
  if (previewLevels_) previewLevels_->remove(from, count);
  Q_EMIT previewLevelsChanged();
}

void AppModel::appendCustomVocabulary(const QString& word) {
  customVocabulary_.append(word);
  Q_EMIT customVocabularyChanged();
}

void AppModel::removeCustomVocabularyIf(const std::function<bool(const QString&)>& predicate) {
  customVocabulary_.removeIf(predicate);
  Q_EMIT customVocabularyChanged();
}

void AppModel::appendWordReplacement(const WordReplacement& entry) {
  wordReplacements_.append(entry);
  Q_EMIT wordReplacementsChanged();
}

void AppModel::replaceWordReplacement(qsizetype index, const WordReplacement& entry) {
  wordReplacements_[index] = entry;
  Q_EMIT wordReplacementsChanged();
}

void AppModel::removeWordReplacementsIf(const std::function<bool(const WordReplacement&)>& predicate) {
  wordReplacements_.removeIf(predicate);
  Q_EMIT wordReplacementsChanged();
}

void AppModel::insertHistory(qsizetype index, const DictationRecord& record) {
  history_.insert(index, record);
  Q_EMIT historyChanged();
}

void AppModel::removeHistory(qsizetype from, qsizetype count) {
  history_.remove(from, count);
  Q_EMIT historyChanged();
}

void AppModel::removeHistoryIf(const std::function<bool(const DictationRecord&)>& predicate) {
  history_.removeIf(predicate);
  Q_EMIT historyChanged();
}

void AppModel::setAIProviderConfig(const QString& provider, const AIProviderConfig& config) {
  aiProviderConfigs_.insert(provider, config);
  Q_EMIT aiProviderConfigsChanged();
}

void AppModel::setAITranscriptionModelEntry(const QString& provider, const QString& model) {
  aiTranscriptionModels_.insert(provider, model);
  Q_EMIT aiTranscriptionModelsChanged();
}

void AppModel::incrementSessionGeneration() {
  ++sessionGeneration_;
  Q_EMIT sessionGenerationChanged();
}
