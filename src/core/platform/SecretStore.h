#pragma once
// Secrets (API keys) in the desktop's keyring. Every item is a generic password named by
// a service and an account; the secret is stored as the bytes given.
#include <QByteArray>
#include <QString>
#include <optional>

struct SecretQuery {
  QString service;
  QString account;
  bool operator==(const SecretQuery&) const = default;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored bytes, or none: no item, or the keyring is locked, refused or absent.
  virtual std::optional<QByteArray> read(const SecretQuery& query) = 0;
  // Stores or replaces in one step: on failure the previous secret is still there.
  virtual bool save(const SecretQuery& query, const QByteArray& secret) = 0;
  // A missing item and a failure are told apart: after a failed removal the secret may
  // still be there, and whoever reports the outcome must not call it gone.
  enum class RemoveResult { removed, noItem, failed };
  virtual RemoveResult remove(const SecretQuery& query) = 0;
};
