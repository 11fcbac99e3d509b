#pragma once
// The AI providers the user can choose, what is kept per provider (endpoint and chat
// model), and the defaults applied when the user switches to a provider with no record.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

enum class AIProvider { apple, openAI, groq, ollama, custom };

inline constexpr std::array<AIProvider, 5> allAIProviders{AIProvider::apple, AIProvider::openAI, AIProvider::groq,
                                                          AIProvider::ollama, AIProvider::custom};

// The raw value is the case name, and names the provider wherever it is stored.
QString toRaw(AIProvider provider);

// fromRaw<AIProvider>(u"groq"_s); exact, case-sensitive: "Groq" or "" give none.
template <typename E>
std::optional<E> fromRaw(const QString& raw);
template <>
std::optional<AIProvider> fromRaw<AIProvider>(const QString& raw);

namespace AIProviders {
// "Apple Intelligence", "OpenAI", "Groq", "Ollama", "Custom".
QString displayName(AIProvider provider);

// Defaults for a provider that has no saved record. For apple, endpoint and chat model
// are not applied (the caller leaves its fields as they were): hasEndpointDefaults is false.
struct Defaults {
  bool hasEndpointDefaults = true;
  QString endpoint;
  QString chatModel;
  QString transcriptionModel;
};
Defaults defaults(AIProvider provider);
}  // namespace AIProviders

// What the user set for one provider.
struct AIProviderConfig {
  QString endpoint;
  QString model;

  bool operator==(const AIProviderConfig&) const = default;

  // {"endpoint": ..., "model": ...}
  QJsonObject toJson() const;
  // Both members must be strings; other members are ignored.
  static std::optional<AIProviderConfig> fromJson(const QJsonObject& object);
  static std::optional<AIProviderConfig> fromJson(const QByteArray& data);
};
