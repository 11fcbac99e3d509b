// What the model derives from the AI settings, the request record it hands to the AI
// service, and the operations that change or probe the provider.
#include "core/model/AppModel.h"
#include "core/pipeline/AIKeychain.h"
#include "core/platform/LanguageModel.h"
#include "core/platform/LocalizedError.h"
#include "core/platform/SecretStore.h"

namespace {
bool onDeviceModelAvailable(const Platform& platform) {
  return platform.languageModel && platform.languageModel->availability() == LanguageModel::Availability::available;
}
}  // namespace

bool AppModel::aiConfigured() const {
  if (aiProvider_ == AIProvider::apple) return onDeviceModelAvailable(platform_);
  const QString endpoint = Text::trimmed(aiEndpoint_);
  if (endpoint.isEmpty() || Text::trimmed(aiModel_).isEmpty()) return false;
  return aiKeyConfigured_ || AIService::isLocalEndpoint(endpoint);
}

bool AppModel::aiRunsOnDevice() const {
  return aiProvider_ == AIProvider::apple || AIService::isLocalEndpoint(aiEndpoint_);
}

bool AppModel::providerTranscriptionActive() const {
  if (!aiTranscriptionEnabled_) return false;
  if (aiProvider_ != AIProvider::openAI && aiProvider_ != AIProvider::groq && aiProvider_ != AIProvider::custom)
    return false;
  return aiConfigured() && !Text::trimmed(aiTranscriptionModel_).isEmpty();
}

bool AppModel::aiReady() const {
  if (providerTranscriptionActive()) return true;
  return aiConfigured() && (aiEnabled_ || aiPolishEnabled_ || aiGenerateEnabled_);
}

QString AppModel::generateTriggerDisplay() const {
  const QString trimmed = Text::trimmed(aiGenerateTrigger_);
  if (trimmed.isEmpty()) return QStringLiteral("generate");
  qsizetype end = 0;
  for (const uint c : trimmed.toUcs4()) {
    if (Text::isWhiteSpace(char32_t(c))) break;
    end += c > 0xFFFF ? 2 : 1;
  }
  return trimmed.left(end);
}

std::optional<AIService::Configuration> AppModel::aiConfiguration() const {
  if (aiProvider_ == AIProvider::apple) {
    if (!onDeviceModelAvailable(platform_)) return std::nullopt;
    return AIService::Configuration{AIProvider::apple, QString(), QStringLiteral("Apple Intelligence"), QString()};
  }
  const QString endpoint = Text::trimmed(aiEndpoint_);
  const QString model = Text::trimmed(aiModel_);
  if (endpoint.isEmpty() || model.isEmpty()) return std::nullopt;
  const QString key =
      platform_.secretStore
          ? AIKeychain::read(*platform_.secretStore, AIKeychain::account(aiProvider_)).value_or(QString())
          : QString();
  if (key.isEmpty() && !AIService::isLocalEndpoint(endpoint)) return std::nullopt;
  return AIService::Configuration{aiProvider_, endpoint, model, key};
}

void AppModel::refreshAIKeyState() {
  if (aiProvider_ == AIProvider::apple || !platform_.secretStore) {
    setAIKeyConfigured(false);
    return;
  }
  const std::optional<QString> key = AIKeychain::read(*platform_.secretStore, AIKeychain::account(aiProvider_));
  setAIKeyConfigured(key && !key->isEmpty());
}

bool AppModel::saveAIKey(const QString& key) {
  if (aiProvider_ == AIProvider::apple) return false;
  const QString trimmed = Text::trimmed(key);
  if (trimmed.isEmpty() || !platform_.secretStore) return false;
  const bool stored = AIKeychain::save(*platform_.secretStore, trimmed, aiProvider_);
  refreshAIKeyState();
  return stored;
}

void AppModel::selectAIProvider(AIProvider provider) {
  if (provider == aiProvider_) return;
  const AIProvider old = aiProvider_;
  if (old != AIProvider::apple) setAIProviderConfig(toRaw(old), AIProviderConfig{aiEndpoint_, aiModel_});
  setAITranscriptionModelEntry(toRaw(old), aiTranscriptionModel_);
  setAIProvider(provider);
  const QString raw = toRaw(provider);
  const AIProviders::Defaults defaults = AIProviders::defaults(provider);
  if (provider != AIProvider::apple) {
    if (aiProviderConfigs_.contains(raw)) {
      const AIProviderConfig config = aiProviderConfigs_.value(raw);
      setAIEndpoint(config.endpoint);
      setAIModel(config.model);
    } else {
      setAIEndpoint(defaults.endpoint);
      setAIModel(defaults.chatModel);
    }
  }
  setAITranscriptionModel(aiTranscriptionModels_.contains(raw) ? aiTranscriptionModels_.value(raw)
                                                               : defaults.transcriptionModel);
  refreshAIKeyState();
  persistPreferences();
}

AIService::Services AppModel::aiServices() const { return AIService::Services::from(platform_, aiSessions_); }

QCoro::Task<QString> AppModel::testAIConnection() {
  // Everything after the await uses only these copies: the model may change, or go, meanwhile.
  const std::optional<AIService::Configuration> configuration = aiConfiguration();
  if (!configuration) {
    if (aiProvider_ == AIProvider::apple) {
      co_return platform_.languageModel
          ? AIService::appleIntelligenceAvailabilityDescription(*platform_.languageModel)
          : AIService::appleIntelligenceAvailabilityDescription(LanguageModel::Availability::deviceNotEligible);
    }
    co_return QStringLiteral("Add an endpoint, model, and key first.");
  }
  const AIService::Services services = aiServices();
  QString outcome;
  try {
    const QString reply = co_await AIService::test(*configuration, services);
    outcome = configuration->provider == AIProvider::apple
                  ? QStringLiteral("Connected to Apple Intelligence: ") + reply
                  : QStringLiteral("Connected to ") + configuration->model + QStringLiteral(": ") + reply;
  } catch (const AIService::ServiceError& error) {
    outcome = error.errorDescription();
  } catch (const AIService::TransportError& error) {
    outcome = error.description();
  } catch (const LocalizedError& error) {
    outcome = error.description();
  } catch (const std::exception& error) {
    outcome = QString::fromUtf8(error.what());
  }
  co_return outcome;
}

QString AppModel::settingsProviderHost() const { return SettingsPanes::providerHost(aiProvider_, aiEndpoint_); }
