// The preferences: loading them once with their legacy migrations, saving them all at once,
// and the operations that change one preference and save by themselves. One table names every
// saved key with its property and how it is stored; the migrations, and the keys whose loading
// depends on others, keep steps of their own.
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>
#include <limits>
#include <span>

#include "core/model/AppModel.h"
#include "core/pipeline/AIKeychain.h"
#include "core/platform/SecretStore.h"
#include "core/platform/UserDefaults.h"

namespace {
// The keys that steps of their own read; the table names the others.
const QString kShortcutConfiguration = QStringLiteral("shortcutConfiguration");
const QString kAIProvider = QStringLiteral("aiProvider");
const QString kAIGenerateEnabled = QStringLiteral("aiGenerateEnabled");
const QString kAIEndpoint = QStringLiteral("aiEndpoint");
const QString kAIModel = QStringLiteral("aiModel");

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

// How each kind of value is held in the store. read() gives none for an absent key and for a
// value the kind rejects: the property then keeps what it holds.
struct BoolCodec {
  static std::optional<bool> read(const UserDefaults& defaults, const QString& key) {
    return AppModel::readBool(defaults, key);
  }
  static void write(UserDefaults& defaults, const QString& key, bool value) { defaults.setBool(key, value); }
};

// An enumeration by its raw text, matched exactly: by fromRaw, or by the decoder of its own.
template <typename E, auto decode = &fromRaw<E>>
struct RawCodec {
  static std::optional<E> read(const UserDefaults& defaults, const QString& key) {
    const std::optional<QString> raw = defaults.stringValue(key);
    if (!raw) return std::nullopt;
    return decode(*raw);
  }
  static void write(UserDefaults& defaults, const QString& key, E value) { defaults.setString(key, toRaw(value)); }
};

// A value of one of the store's own kinds, kept as it is.
template <typename T>
struct PlainCodec {
  static std::optional<T> read(const UserDefaults& defaults, const QString& key) { return defaults.valueAs<T>(key); }
  static void write(UserDefaults& defaults, const QString& key, const T& value) { defaults.setValue(key, value); }
};
using TextCodec = PlainCodec<QString>;

// A text that is not blank; its blanks inside and around are kept.
struct WordCodec : TextCodec {
  static std::optional<QString> read(const UserDefaults& defaults, const QString& key) {
    const std::optional<QString> text = defaults.stringValue(key);
    if (!text || Text::isBlank(*text)) return std::nullopt;
    return text;
  }
};

// A value held as JSON data, with its decoding (none rejects it) and encoding.
template <auto decode, auto encode>
struct DataCodec {
  static auto read(const UserDefaults& defaults, const QString& key) -> decltype(decode(QByteArray())) {
    const std::optional<QByteArray> data = defaults.dataValue(key);
    if (!data) return std::nullopt;
    return decode(*data);
  }
  template <typename T>
  static void write(UserDefaults& defaults, const QString& key, const T& value) {
    defaults.setData(key, encode(value));
  }
};
using ReplacementsCodec = DataCodec<&WordReplacement::decodeList, &WordReplacement::encodeList>;
using ProviderConfigsCodec = DataCodec<&decodeProviderConfigs, &encodeProviderConfigs>;
using ShortcutCodec = DataCodec<[](const QByteArray& data) { return ShortcutConfiguration::fromJsonData(data); },
                                [](const ShortcutConfiguration& value) { return value.toJsonData(); }>;

// One saved preference: its key, how it is loaded into the model (none when a step of its own
// loads it, with its migration or its dependence on others) and how it is saved.
struct Preference {
  QString key;
  void (*load)(AppModel& model, const UserDefaults& defaults, const QString& key);
  void (*save)(const AppModel& model, UserDefaults& defaults, const QString& key);
};

template <typename Codec, auto setter>
void loadInto(AppModel& model, const UserDefaults& defaults, const QString& key) {
  if (auto value = Codec::read(defaults, key)) (model.*setter)(std::move(*value));
}

template <typename Codec, auto getter>
void saveFrom(const AppModel& model, UserDefaults& defaults, const QString& key) {
  Codec::write(defaults, key, (model.*getter)());
}

template <typename Codec, auto getter, auto setter>
Preference stored(const QString& key) {
  return {key, &loadInto<Codec, setter>, &saveFrom<Codec, getter>};
}

template <typename Codec, auto getter>
Preference loadedByItsOwnStep(const QString& key) {
  return {key, nullptr, &saveFrom<Codec, getter>};
}

// Every saved preference. A property's initial value is its default: an absent key or a
// rejected value leaves it.
std::span<const Preference> preferences() {
  using M = AppModel;
  static const Preference table[] = {
      loadedByItsOwnStep<ShortcutCodec, &M::shortcutConfiguration>(kShortcutConfiguration),
      stored<BoolCodec, &M::autoInsert, &M::setAutoInsert>(QStringLiteral("autoInsert")),
      stored<BoolCodec, &M::useDirectInsertion, &M::setUseDirectInsertion>(QStringLiteral("useDirectInsertion")),
      stored<RawCodec<OverlayStyle>, &M::overlayStyle, &M::setOverlayStyle>(QStringLiteral("overlayStyle")),
      stored<BoolCodec, &M::captureDictations, &M::setCaptureDictations>(QStringLiteral("captureDictations")),
      stored<BoolCodec, &M::onboardingCompleted, &M::setOnboardingCompleted>(QStringLiteral("onboardingCompleted")),
      stored<RawCodec<CleanMode>, &M::cleanMode, &M::setCleanMode>(QStringLiteral("cleanMode")),
      stored<RawCodec<Language>, &M::language, &M::setLanguage>(QStringLiteral("language")),
      stored<PlainCodec<QStringList>, &M::customVocabulary, &M::setCustomVocabulary>(
          QStringLiteral("customVocabulary")),
      stored<ReplacementsCodec, &M::wordReplacements, &M::setWordReplacements>(QStringLiteral("wordReplacements")),
      stored<BoolCodec, &M::historyEnabled, &M::setHistoryEnabled>(QStringLiteral("historyEnabled")),
      stored<RawCodec<ContextMode, &contextModeFromRaw>, &M::contextMode, &M::setContextMode>(
          QStringLiteral("contextMode")),
      stored<ProviderConfigsCodec, &M::aiProviderConfigs, &M::setAIProviderConfigs>(
          QStringLiteral("aiProviderConfigs")),
      loadedByItsOwnStep<RawCodec<AIProvider>, &M::aiProvider>(kAIProvider),
      stored<BoolCodec, &M::aiEnabled, &M::setAIEnabled>(QStringLiteral("aiEnabled")),
      stored<BoolCodec, &M::aiPolishEnabled, &M::setAIPolishEnabled>(QStringLiteral("aiPolishEnabled")),
      loadedByItsOwnStep<BoolCodec, &M::aiGenerateEnabled>(kAIGenerateEnabled),
      stored<WordCodec, &M::aiGenerateTrigger, &M::setAIGenerateTrigger>(QStringLiteral("aiGenerateTrigger")),
      stored<BoolCodec, &M::aiTranscriptionEnabled, &M::setAITranscriptionEnabled>(
          QStringLiteral("aiTranscriptionEnabled")),
      stored<PlainCodec<StringMap>, &M::aiTranscriptionModels, &M::setAITranscriptionModels>(
          QStringLiteral("aiTranscriptionModels")),
      loadedByItsOwnStep<TextCodec, &M::aiEndpoint>(kAIEndpoint),
      loadedByItsOwnStep<TextCodec, &M::aiModel>(kAIModel),
  };
  return table;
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

  if (const std::optional<ShortcutConfiguration> stored = ShortcutCodec::read(defaults, kShortcutConfiguration)) {
    setShortcutConfiguration(*stored);
  } else {
    setShortcutConfiguration(migrateLegacyTrigger(defaults));
    ShortcutCodec::write(defaults, kShortcutConfiguration, shortcutConfiguration_);
  }

  for (const Preference& preference : preferences()) {
    if (preference.load) preference.load(*this, defaults, preference.key);
  }

  // The steps that depend on other preferences or migrate a profile of an older version.
  std::optional<AIProvider> provider = RawCodec<AIProvider>::read(defaults, kAIProvider);
  const bool providerInferred = !provider;
  if (!provider && platform_.secretStore) provider = inferAIProvider(defaults, *platform_.secretStore);
  setAIProvider(provider.value_or(AIProvider::ollama));

  if (const std::optional<bool> generate = readBool(defaults, kAIGenerateEnabled)) {
    setAIGenerateEnabled(*generate);
  } else {
    setAIGenerateEnabled(aiEnabled_ || aiPolishEnabled_);
    defaults.setBool(kAIGenerateEnabled, aiGenerateEnabled_);
  }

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
  // The current provider's record and transcription model join their maps before the maps
  // are saved.
  if (aiProvider_ != AIProvider::apple)
    setAIProviderConfig(toRaw(aiProvider_), AIProviderConfig{aiEndpoint_, aiModel_});
  setAITranscriptionModelEntry(toRaw(aiProvider_), aiTranscriptionModel_);
  for (const Preference& preference : preferences()) preference.save(*this, defaults, preference.key);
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
