#pragma once
// An on-device language model. None exists on Linux; the interface keeps the call sites.
#include <QString>
#include <optional>

class LanguageModel {
 public:
  enum class Availability {
    available,
    deviceNotEligible,
    appleIntelligenceNotEnabled,
    modelNotReady,
    unavailableOther
  };
  virtual ~LanguageModel() = default;
  virtual Availability availability() = 0;
  // The answer, or none with a reason in *error.
  virtual std::optional<QString> respond(const QString& instructions, const QString& prompt, double temperature,
                                         int maximumResponseTokens, QString* error) = 0;
};

class UnavailableLanguageModel final : public LanguageModel {
 public:
  Availability availability() override { return Availability::deviceNotEligible; }
  std::optional<QString> respond(const QString&, const QString&, double, int, QString* error) override {
    if (error) *error = QStringLiteral("no on-device language model on this computer");
    return std::nullopt;
  }
};
