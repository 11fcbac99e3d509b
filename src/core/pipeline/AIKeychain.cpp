#include "core/pipeline/AIKeychain.h"

#include <QStringDecoder>

namespace AIKeychain {

QString account(AIProvider provider) { return QStringLiteral("api-key.") + toRaw(provider); }

SecretQuery baseQuery(const QString& account) { return SecretQuery{QString::fromUtf16(service), account}; }

std::optional<QString> read(SecretStore& store, const QString& account) {
  const std::optional<QByteArray> data = store.read(baseQuery(account));
  if (!data) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(*data);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

bool save(SecretStore& store, const QString& key, AIProvider provider) {
  return store.save(baseQuery(account(provider)), key.toUtf8());
}

bool deleteKey(SecretStore& store, AIProvider provider) {
  return store.remove(baseQuery(account(provider))) != SecretStore::RemoveResult::failed;
}

void migrateLegacyKey(SecretStore& store, AIProvider provider) {
  if (provider == AIProvider::apple) return;
  const QString legacyName = QString::fromUtf16(legacyAccount);
  const std::optional<QString> legacy = read(store, legacyName);
  if (!legacy || legacy->isEmpty()) return;
  if (!read(store, account(provider))) {
    // A failed copy keeps the legacy item, so the key is tried again at the next launch.
    if (!save(store, *legacy, provider)) return;
  }
  store.remove(baseQuery(legacyName));
}

}  // namespace AIKeychain
