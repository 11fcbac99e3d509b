#pragma once
// Secrets (API keys) in the desktop's keyring, by service and account.
#include <QString>
#include <optional>

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::optional<QString> read(const QString& service, const QString& account) = 0;
  // Stores or replaces in one step: on failure the previous secret is still there.
  virtual bool save(const QString& service, const QString& account, const QString& secret) = 0;
  virtual bool remove(const QString& service, const QString& account) = 0;
};
