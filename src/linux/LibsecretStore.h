#pragma once
// API keys in the desktop keyring through the Secret Service (GNOME Keyring, KWallet),
// by libsecret. Nothing is ever written to a plain file. When no Secret Service answers,
// reads find nothing and saves fail, each with a log line naming the reason.
#include "core/platform/SecretStore.h"

class LibsecretStore final : public SecretStore {
 public:
  std::optional<QByteArray> read(const SecretQuery& query) override;
  bool save(const SecretQuery& query, const QByteArray& secret) override;
  RemoveResult remove(const SecretQuery& query) override;
};
