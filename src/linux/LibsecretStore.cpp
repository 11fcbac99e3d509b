#include "linux/LibsecretStore.h"

#include <libsecret/secret.h>

#include "core/platform/Log.h"

namespace {

// Items are found by the two attributes; the schema name is stored with them too.
const SecretSchema* schema() {
  static const SecretSchema value = {"dev.tembric.lorvane.Secret",
                                     SECRET_SCHEMA_NONE,
                                     {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

// Logs and frees the error; only the operation, the account and the keyring's reason.
void logFailure(const char* operation, const SecretQuery& query, GError* error) {
  qCWarning(lcPlatform, "keyring %s failed: account=%s reason=%s", operation, qUtf8Printable(query.account),
            error && error->message ? error->message : "unknown");
  if (error) g_error_free(error);
}

// The item's attributes. The secret_service_* calls always go to the Secret Service over
// D-Bus: libsecret's other entry points may pick its file backend instead.
struct Attributes {
  explicit Attributes(const SecretQuery& query)
      : service(query.service.toUtf8()),
        account(query.account.toUtf8()),
        table(secret_attributes_build(schema(), "service", service.constData(), "account", account.constData(),
                                      nullptr)) {}
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  QByteArray service;
  QByteArray account;
  GHashTable* table;
};

}  // namespace

std::optional<QByteArray> LibsecretStore::read(const SecretQuery& query) {
  Attributes attributes(query);
  GError* error = nullptr;
  SecretValue* value = secret_service_lookup_sync(nullptr, schema(), attributes.table, nullptr, &error);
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
  Attributes attributes(query);
  const QByteArray label = QByteArray("Lorvane: ") + query.account.toUtf8();
  SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
  GError* error = nullptr;
  // The Secret Service replaces an item with the same attributes in one step, so a failed
  // store leaves the previous secret in place.
  const gboolean stored = secret_service_store_sync(nullptr, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                    label.constData(), value, nullptr, &error);
  secret_value_unref(value);
  if (!stored || error) {
    logFailure("save", query, error);
    return false;
  }
  return true;
}

SecretStore::RemoveResult LibsecretStore::remove(const SecretQuery& query) {
  Attributes attributes(query);
  GError* error = nullptr;
  // FALSE without an error: nothing matched the attributes.
  const gboolean removed = secret_service_clear_sync(nullptr, schema(), attributes.table, nullptr, &error);
  if (error) {
    logFailure("delete", query, error);
    return RemoveResult::failed;
  }
  return removed ? RemoveResult::removed : RemoveResult::noItem;
}
