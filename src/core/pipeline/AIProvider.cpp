#include "core/pipeline/AIProvider.h"

#include <QJsonDocument>
#include <QJsonValue>

QString toRaw(AIProvider provider) {
  switch (provider) {
    case AIProvider::apple: return QStringLiteral("apple");
    case AIProvider::openAI: return QStringLiteral("openAI");
    case AIProvider::groq: return QStringLiteral("groq");
    case AIProvider::ollama: return QStringLiteral("ollama");
    case AIProvider::custom: return QStringLiteral("custom");
  }
  return {};
}

template <>
std::optional<AIProvider> fromRaw<AIProvider>(const QString& raw) {
  for (AIProvider provider : allAIProviders) {
    if (toRaw(provider) == raw) return provider;
  }
  return std::nullopt;
}

namespace AIProviders {

QString displayName(AIProvider provider) {
  switch (provider) {
    case AIProvider::apple: return QStringLiteral("Apple Intelligence");
    case AIProvider::openAI: return QStringLiteral("OpenAI");
    case AIProvider::groq: return QStringLiteral("Groq");
    case AIProvider::ollama: return QStringLiteral("Ollama");
    case AIProvider::custom: return QStringLiteral("Custom");
  }
  return {};
}

Defaults defaults(AIProvider provider) {
  switch (provider) {
    case AIProvider::apple: return {false, QString(), QString(), QString()};
    case AIProvider::openAI:
      return {true, QStringLiteral("https://api.openai.com/v1"), QStringLiteral("gpt-4.1-mini"),
              QStringLiteral("whisper-1")};
    case AIProvider::groq:
      return {true, QStringLiteral("https://api.groq.com/openai/v1"), QStringLiteral("openai/gpt-oss-120b"),
              QStringLiteral("whisper-large-v3-turbo")};
    case AIProvider::ollama:
      return {true, QStringLiteral("http://127.0.0.1:11434/v1"), QStringLiteral("llama3.2"), QString()};
    case AIProvider::custom: return {true, QString(), QString(), QStringLiteral("whisper-1")};
  }
  return {};
}

}  // namespace AIProviders

QJsonObject AIProviderConfig::toJson() const {
  QJsonObject object;
  object.insert(QStringLiteral("endpoint"), endpoint);
  object.insert(QStringLiteral("model"), model);
  return object;
}

std::optional<AIProviderConfig> AIProviderConfig::fromJson(const QJsonObject& object) {
  const QJsonValue endpoint = object.value(QStringLiteral("endpoint"));
  const QJsonValue model = object.value(QStringLiteral("model"));
  if (!endpoint.isString() || !model.isString()) return std::nullopt;
  return AIProviderConfig{endpoint.toString(), model.toString()};
}

std::optional<AIProviderConfig> AIProviderConfig::fromJson(const QByteArray& data) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return fromJson(document.object());
}
