#pragma once
#include <QString>
#include <QStringList>

#include "core/platform/LanguageModel.h"

// An on-device model that records each request and answers from the test's script.
class FakeLanguageModel final : public LanguageModel {
 public:
  struct Request {
    QString instructions;
    QString prompt;
    double temperature = 0;
    int maximumResponseTokens = 0;
  };

  Availability availability() override { return state; }
  std::optional<QString> respond(const QString& instructions, const QString& prompt, double temperature,
                                 int maximumResponseTokens, QString* error) override {
    requests.append({instructions, prompt, temperature, maximumResponseTokens});
    if (answer) return *answer;
    if (error) *error = failure;
    return std::nullopt;
  }

  Availability state = Availability::available;
  std::optional<QString> answer;  // none: the request fails with `failure`
  QString failure;
  QList<Request> requests;
};
