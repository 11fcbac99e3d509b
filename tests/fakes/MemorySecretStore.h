#pragma once
#include <QHash>
#include <QPair>

#include "core/platform/SecretStore.h"

// A keyring in memory. failSaves makes every save fail and leave the items as they were,
// as a keyring does when it is locked or refuses, and failRemoves the same for removals;
// unavailable makes reads find nothing and every save and removal fail.
class MemorySecretStore final : public SecretStore {
 public:
  using Key = QPair<QString, QString>;

  std::optional<QByteArray> read(const SecretQuery& query) override {
    ++reads;
    if (unavailable) return std::nullopt;
    auto it = items.constFind(key(query));
    if (it == items.constEnd()) return std::nullopt;
    return *it;
  }
  bool save(const SecretQuery& query, const QByteArray& secret) override {
    ++saves;
    if (failSaves || unavailable) return false;
    items.insert(key(query), secret);
    return true;
  }
  RemoveResult remove(const SecretQuery& query) override {
    ++removes;
    if (failRemoves || unavailable) return RemoveResult::failed;
    return items.remove(key(query)) > 0 ? RemoveResult::removed : RemoveResult::noItem;
  }

  static Key key(const SecretQuery& query) { return {query.service, query.account}; }
  void put(const QString& service, const QString& account, const QByteArray& secret) {
    items.insert({service, account}, secret);
  }
  std::optional<QByteArray> item(const QString& service, const QString& account) const {
    auto it = items.constFind({service, account});
    if (it == items.constEnd()) return std::nullopt;
    return *it;
  }

  QHash<Key, QByteArray> items;
  bool failSaves = false;
  bool failRemoves = false;
  bool unavailable = false;
  int reads = 0;
  int saves = 0;
  int removes = 0;
};
