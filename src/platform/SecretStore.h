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
  // True when an item was removed.
  virtual bool remove(const SecretQuery& query) = 0;
};
