#pragma once
#include <QHash>

#include "platform/UserDefaults.h"

// Preferences kept in memory; counts saves so tests can tell a batch from single writes.
class MemoryUserDefaults final : public UserDefaults {
 public:
  std::optional<DefaultsValue> value(const QString& key) const override {
    auto it = values.constFind(key);
    if (it == values.constEnd()) return std::nullopt;
    return *it;
  }
  void setValue(const QString& key, const DefaultsValue& v) override {
    values.insert(key, v);
    if (batchDepth == 0) ++saves;
  }
  void remove(const QString& key) override {
    values.remove(key);
    if (batchDepth == 0) ++saves;
  }
  QStringList keys() const override { return values.keys(); }
  void beginBatch() override { ++batchDepth; }
  void endBatch() override {
    if (--batchDepth == 0) ++saves;
  }

  QHash<QString, DefaultsValue> values;
  int saves = 0;
  int batchDepth = 0;
};
