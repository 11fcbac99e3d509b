#include "platform/linux/LibsecretStore.h"

#include <libsecret/secret.h>

#include "platform/Log.h"

namespace {

// Items are found by the two attributes; the schema name is stored with them too.
const SecretSchema* schema() {
  static const SecretSchema value = {"dev.tembric.lorvane.Secret",
                                     SECRET_SCHEMA_NONE,
                                     {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

// Logs and frees the error; only the operation, the account and the keyring's reason.
void logFailure(const char* operation, const SecretQuery& query, GError* error) {
  qCWarning(lcPlatform, "keyring %s failed: account=%s reason=%s", operation, qUtf8Printable(query.account),
            error && error->message ? error->message : "unknown");
  if (error) g_error_free(error);
}

}  // namespace

std::optional<QByteArray> LibsecretStore::read(const SecretQuery& query) {
  const QByteArray service = query.service.toUtf8();
  const QByteArray account = query.account.toUtf8();
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service.constData(),
                                                          "account", account.constData(), nullptr);
  if (error) {
    logFailure("read", query, error);
    if (value) secret_value_unref(value);
    return std::nullopt;
  }
  if (!value) return std::nullopt;  // no such item
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  QByteArray result(bytes, qsizetype(length));
  secret_value_unref(value);
  return result;
}

bool LibsecretStore::save(const SecretQuery& query, const QByteArray& secret) {
  const QByteArray service = query.service.toUtf8();
  const QByteArray account = query.account.toUtf8();
  const QByteArray label = QByteArray("Lorvane: ") + account;
  SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
  GError* error = nullptr;
  // The Secret Service replaces an item with the same attributes in one step, so a failed
  // store leaves the previous secret in place.
  const gboolean stored =
      secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error,
                                        "service", service.constData(), "account", account.constData(), nullptr);
  secret_value_unref(value);
  if (!stored || error) {
    logFailure("save", query, error);
    return false;
  }
  return true;
}

bool LibsecretStore::remove(const SecretQuery& query) {
  const QByteArray service = query.service.toUtf8();
  const QByteArray account = query.account.toUtf8();
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service.constData(),
                                                      "account", account.constData(), nullptr);
  if (error) {
    logFailure("delete", query, error);
    return false;
  }
  return removed;
}
