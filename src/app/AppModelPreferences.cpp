// The preferences: loading them once with their legacy migrations, saving them all at once,
// and the operations that change one preference and save by themselves.
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>
#include <limits>

#include "app/AppModel.h"
#include "pipeline/AIKeychain.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

namespace {
const QString kShortcutConfiguration = QStringLiteral("shortcutConfiguration");
const QString kAutoInsert = QStringLiteral("autoInsert");
const QString kUseDirectInsertion = QStringLiteral("useDirectInsertion");
const QString kOverlayStyle = QStringLiteral("overlayStyle");
const QString kCaptureDictations = QStringLiteral("captureDictations");
const QString kOnboardingCompleted = QStringLiteral("onboardingCompleted");
const QString kCleanMode = QStringLiteral("cleanMode");
const QString kLanguage = QStringLiteral("language");
const QString kCustomVocabulary = QStringLiteral("customVocabulary");
const QString kWordReplacements = QStringLiteral("wordReplacements");
const QString kHistoryEnabled = QStringLiteral("historyEnabled");
const QString kContextMode = QStringLiteral("contextMode");
const QString kAIProvider = QStringLiteral("aiProvider");
const QString kAIEnabled = QStringLiteral("aiEnabled");
const QString kAIPolishEnabled = QStringLiteral("aiPolishEnabled");
const QString kAIGenerateEnabled = QStringLiteral("aiGenerateEnabled");
const QString kAIGenerateTrigger = QStringLiteral("aiGenerateTrigger");
const QString kAITranscriptionEnabled = QStringLiteral("aiTranscriptionEnabled");
const QString kAITranscriptionModels = QStringLiteral("aiTranscriptionModels");
const QString kAIEndpoint = QStringLiteral("aiEndpoint");
const QString kAIModel = QStringLiteral("aiModel");
const QString kAIProviderConfigs = QStringLiteral("aiProviderConfigs");

const QString kTriggerSource = QStringLiteral("triggerSource");
const QString kHoldToTalk = QStringLiteral("holdToTalk");
const QString kShortcutKeyCode = QStringLiteral("shortcutKeyCode");
const QString kShortcutModifiers = QStringLiteral("shortcutModifiers");

// An integer as the legacy keys held it: 0 when absent or of another kind; none when a
// number cannot be an integer at all.
std::optional<qint64> legacyInteger(const UserDefaults& defaults, const QString& key) {
  const std::optional<DefaultsValue> value = defaults.value(key);
  if (!value) return 0;
  if (auto* n = std::get_if<qint64>(&*value)) return *n;
  if (auto* d = std::get_if<double>(&*value)) {
    if (!std::isfinite(*d) || std::abs(*d) >= 9.2e18) return std::nullopt;
    return qint64(*d);
  }
  return 0;
}

ShortcutModifiers legacyModifiers(qint64 flags) {
  ShortcutModifiers modifiers;
  if (flags & 0x100000) modifiers.insert(ShortcutModifiers::command);
  if (flags & 0x40000) modifiers.insert(ShortcutModifiers::control);
  if (flags & 0x80000) modifiers.insert(ShortcutModifiers::option);
  if (flags & 0x20000) modifiers.insert(ShortcutModifiers::shift);
  if (flags & 0x800000) modifiers.insert(ShortcutModifiers::function);
  return modifiers;
}

std::optional<AppModel::ProviderConfigs> decodeProviderConfigs(const QByteArray& data) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  AppModel::ProviderConfigs configs;
  const QJsonObject object = document.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isObject()) return std::nullopt;
    const std::optional<AIProviderConfig> config = AIProviderConfig::fromJson(it.value().toObject());
    if (!config) return std::nullopt;
    configs.insert(it.key(), *config);
  }
  return configs;
}

QByteArray encodeProviderConfigs(const AppModel::ProviderConfigs& configs) {
  QJsonObject object;
  for (auto it = configs.cbegin(); it != configs.cend(); ++it) object.insert(it.key(), it.value().toJson());
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The platform's case-insensitive comparison: full case mapping ("ß" matches "SS") and
// canonical equivalence.
bool equalIgnoringCase(const QString& a, const QString& b) {
  return Text::canonicallyEqual(Text::toUpper(a), Text::toUpper(b));
}
}  // namespace

std::optional<bool> AppModel::readBool(const UserDefaults& defaults, const QString& key) {
  const std::optional<DefaultsValue> value = defaults.value(key);
  if (!value) return std::nullopt;
  if (auto* b = std::get_if<bool>(&*value)) return *b;
  if (auto* n = std::get_if<qint64>(&*value)) return *n != 0;
  if (auto* d = std::get_if<double>(&*value)) return *d != 0;
  if (auto* s = std::get_if<QString>(&*value)) {
    if (s->isEmpty()) return false;
    const QChar first = s->front();
    return first == u'y' || first == u'Y' || first == u't' || first == u'T' || (first >= u'1' && first <= u'9');
  }
  return false;
}

void AppModel::loadPreferences() {
  UserDefaults& defaults = *platform_.defaults;
  // The write-backs of a first launch reach the file in one save.
  UserDefaultsBatch batch(defaults);
  const auto readBoolInto = [&](const QString& key, void (AppModel::*setter)(bool)) {
    if (const std::optional<bool> value = readBool(defaults, key)) (this->*setter)(*value);
  };

  std::optional<ShortcutConfiguration> stored;
  if (const std::optional<QByteArray> data = defaults.dataValue(kShortcutConfiguration))
    stored = ShortcutConfiguration::fromJsonData(*data);
  if (stored) {
    setShortcutConfiguration(*stored);
  } else {
    setShortcutConfiguration(migrateLegacyTrigger(defaults));
    defaults.setData(kShortcutConfiguration, shortcutConfiguration_.toJsonData());
  }

  readBoolInto(kAutoInsert, &AppModel::setAutoInsert);
  readBoolInto(kUseDirectInsertion, &AppModel::setUseDirectInsertion);
  if (const auto raw = defaults.stringValue(kOverlayStyle)) {
    if (const auto style = fromRaw<OverlayStyle>(*raw)) setOverlayStyle(*style);
  }
  readBoolInto(kCaptureDictations, &AppModel::setCaptureDictations);
  readBoolInto(kOnboardingCompleted, &AppModel::setOnboardingCompleted);
  if (const auto raw = defaults.stringValue(kCleanMode)) {
    if (const auto mode = fromRaw<CleanMode>(*raw)) setCleanMode(*mode);
  }
  if (const auto raw = defaults.stringValue(kLanguage)) {
    if (const auto language = fromRaw<Language>(*raw)) setLanguage(*language);
  }
  if (const auto words = defaults.stringListValue(kCustomVocabulary)) setCustomVocabulary(*words);
  if (const auto data = defaults.dataValue(kWordReplacements)) {
    if (const auto list = WordReplacement::decodeList(*data)) setWordReplacements(*list);
  }
  readBoolInto(kHistoryEnabled, &AppModel::setHistoryEnabled);
  if (const auto raw = defaults.stringValue(kContextMode)) {
    if (const auto mode = contextModeFromRaw(*raw)) setContextMode(*mode);
  }

  std::optional<AIProvider> provider;
  if (const auto raw = defaults.stringValue(kAIProvider)) provider = fromRaw<AIProvider>(*raw);
  const bool providerInferred = !provider;
  if (!provider && platform_.secretStore) provider = inferAIProvider(defaults, *platform_.secretStore);
  setAIProvider(provider.value_or(AIProvider::ollama));

  readBoolInto(kAIEnabled, &AppModel::setAIEnabled);
  readBoolInto(kAIPolishEnabled, &AppModel::setAIPolishEnabled);
  if (const std::optional<bool> generate = readBool(defaults, kAIGenerateEnabled)) {
    setAIGenerateEnabled(*generate);
  } else {
    setAIGenerateEnabled(aiEnabled_ || aiPolishEnabled_);
    defaults.setBool(kAIGenerateEnabled, aiGenerateEnabled_);
  }

  if (const auto trigger = defaults.stringValue(kAIGenerateTrigger)) {
    if (!Text::isBlank(*trigger)) setAIGenerateTrigger(*trigger);
  }
  readBoolInto(kAITranscriptionEnabled, &AppModel::setAITranscriptionEnabled);
  if (const auto models = defaults.stringMapValue(kAITranscriptionModels)) setAITranscriptionModels(*models);

  const QString providerRaw = toRaw(aiProvider_);
  if (aiTranscriptionModels_.contains(providerRaw))
    setAITranscriptionModel(aiTranscriptionModels_.value(providerRaw));
  else
    setAITranscriptionModel(AIProviders::defaults(aiProvider_).transcriptionModel);

  bool endpointStored = false, modelStored = false;
  if (const auto endpoint = defaults.stringValue(kAIEndpoint)) {
    endpointStored = !endpoint->isEmpty();
    if (endpointStored) setAIEndpoint(*endpoint);
  }
  if (const auto model = defaults.stringValue(kAIModel)) {
    modelStored = !model->isEmpty();
    if (modelStored) setAIModel(*model);
  }
  // A profile that names no provider and no endpoint gets the local server, set up as Ollama
  // installs it: the fields' own defaults are another provider's.
  if (providerInferred && aiProvider_ == AIProvider::ollama && !endpointStored) {
    const AIProviders::Defaults local = AIProviders::defaults(AIProvider::ollama);
    setAIEndpoint(local.endpoint);
    if (!modelStored) setAIModel(local.chatModel);
  }
  if (const auto data = defaults.dataValue(kAIProviderConfigs)) {
    if (const auto configs = decodeProviderConfigs(*data)) setAIProviderConfigs(*configs);
  }

  if (aiProvider_ != AIProvider::apple) {
    if (aiProviderConfigs_.contains(providerRaw)) {
      const AIProviderConfig config = aiProviderConfigs_.value(providerRaw);
      setAIEndpoint(config.endpoint);
      setAIModel(config.model);
    } else {
      // In memory only: it reaches the store with the next save.
      setAIProviderConfig(providerRaw, AIProviderConfig{aiEndpoint_, aiModel_});
    }
  }
}

ShortcutConfiguration AppModel::migrateLegacyTrigger(UserDefaults& defaults) {
  if (!defaults.contains(kTriggerSource)) return ShortcutConfiguration::defaultConfiguration();
  const QString trigger = defaults.stringValue(kTriggerSource).value_or(QString());
  const bool holdToTalk = defaults.boolValue(kHoldToTalk).value_or(true);

  ShortcutConfiguration configuration = ShortcutConfiguration::defaultConfiguration();
  if (trigger == QStringLiteral("off")) {
    configuration = ShortcutConfiguration::disabled();
  } else if (trigger == QStringLiteral("shortcut")) {
    const std::optional<qint64> keyCode = legacyInteger(defaults, kShortcutKeyCode);
    const std::optional<qint64> flags = legacyInteger(defaults, kShortcutModifiers);
    // A key code that is no 16-bit key code, or flags that are no bit set, name no shortcut.
    if (keyCode && flags && *keyCode >= 0 && *keyCode <= std::numeric_limits<quint16>::max() && *flags >= 0) {
      ShortcutBinding binding;
      binding.keyCode = quint16(*keyCode);
      binding.keyDisplay = ShortcutKeyNames::name(binding.keyCode);
      binding.modifiers = legacyModifiers(*flags);
      binding.kind = ShortcutBindingKind::key;
      configuration = ShortcutConfiguration{holdToTalk ? binding : ShortcutBinding::disabled(),
                                            holdToTalk ? ShortcutBinding::disabled() : binding,
                                            ShortcutBinding::disabled(), ShortcutModifiers()};
    }
  }
  defaults.remove(kTriggerSource);
  defaults.remove(kHoldToTalk);
  defaults.remove(kShortcutKeyCode);
  defaults.remove(kShortcutModifiers);
  return configuration;
}

AIProvider AppModel::inferAIProvider(const UserDefaults& defaults, SecretStore& secrets) {
  const QString endpoint = defaults.stringValue(kAIEndpoint).value_or(QString());
  if (AIService::isLocalEndpoint(endpoint)) return AIProvider::ollama;
  const QString lower = Text::toLower(endpoint);
  if (lower.contains(QStringLiteral("groq"))) return AIProvider::groq;
  if (lower.contains(QStringLiteral("openai.com"))) return AIProvider::openAI;
  if (!endpoint.isEmpty()) return AIProvider::custom;
  const std::optional<QString> legacyKey = AIKeychain::read(secrets, QString::fromUtf16(AIKeychain::legacyAccount));
  // The on-device model of the other platform does not exist here: the provider that runs on
  // this computer takes its place.
  return legacyKey && !legacyKey->isEmpty() ? AIProvider::openAI : AIProvider::ollama;
}

void AppModel::persistPreferences() {
  UserDefaults& defaults = *platform_.defaults;
  UserDefaultsBatch batch(defaults);
  defaults.setData(kShortcutConfiguration, shortcutConfiguration_.toJsonData());
  defaults.setBool(kAutoInsert, autoInsert_);
  defaults.setBool(kUseDirectInsertion, useDirectInsertion_);
  defaults.setString(kOverlayStyle, toRaw(overlayStyle_));
  defaults.setBool(kCaptureDictations, captureDictations_);
  defaults.setBool(kOnboardingCompleted, onboardingCompleted_);
  defaults.setString(kCleanMode, toRaw(cleanMode_));
  defaults.setString(kLanguage, toRaw(language_));
  defaults.setStringList(kCustomVocabulary, customVocabulary_);
  defaults.setData(kWordReplacements, WordReplacement::encodeList(wordReplacements_));
  defaults.setBool(kHistoryEnabled, historyEnabled_);
  defaults.setString(kContextMode, toRaw(contextMode_));
  if (aiProvider_ != AIProvider::apple)
    setAIProviderConfig(toRaw(aiProvider_), AIProviderConfig{aiEndpoint_, aiModel_});
  defaults.setData(kAIProviderConfigs, encodeProviderConfigs(aiProviderConfigs_));
  defaults.setString(kAIProvider, toRaw(aiProvider_));
  defaults.setBool(kAIEnabled, aiEnabled_);
  defaults.setBool(kAIPolishEnabled, aiPolishEnabled_);
  defaults.setBool(kAIGenerateEnabled, aiGenerateEnabled_);
  defaults.setString(kAIGenerateTrigger, aiGenerateTrigger_);
  defaults.setBool(kAITranscriptionEnabled, aiTranscriptionEnabled_);
  setAITranscriptionModelEntry(toRaw(aiProvider_), aiTranscriptionModel_);
  defaults.setStringMap(kAITranscriptionModels, aiTranscriptionModels_);
  defaults.setString(kAIEndpoint, aiEndpoint_);
  defaults.setString(kAIModel, aiModel_);
}

void AppModel::contextModeChanged() {
  if (const std::optional<ContextProfile> fixed = profile(contextMode_)) {
    setActiveProfile(*fixed);
    setActiveProfileWasDetected(false);
    setHasContext(true);
  }
  persistPreferences();
  refreshCleaned();
}

void AppModel::completeOnboarding() {
  setOnboardingCompleted(true);
  persistPreferences();
}

void AppModel::addVocabulary(const QString& word) {
  const QString trimmed = Text::trimmed(word);
  if (trimmed.isEmpty()) return;
  for (const QString& entry : std::as_const(customVocabulary_)) {
    if (equalIgnoringCase(entry, trimmed)) return;
  }
  appendCustomVocabulary(trimmed);
  persistPreferences();
}

void AppModel::removeVocabulary(const QString& word) {
  removeCustomVocabularyIf([&](const QString& entry) { return Text::canonicallyEqual(entry, word); });
  persistPreferences();
}

bool AppModel::addReplacement(const QString& heard, const QString& replacement) {
  const WordReplacement entry = WordReplacement::make(heard, replacement);
  if (!entry.isUsable()) return false;
  appendWordReplacement(entry);
  persistPreferences();
  refreshCleaned();
  return true;
}

void AppModel::removeReplacement(const QString& id) {
  const QUuid wanted(id);
  removeWordReplacementsIf(
      [&](const WordReplacement& entry) { return !wanted.isNull() ? QUuid(entry.id) == wanted : entry.id == id; });
  persistPreferences();
  refreshCleaned();
}
