#pragma once
#include <QHash>

#include <functional>

#include "core/platform/UserDefaults.h"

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
    if (batchDepth == 0) saved();
  }
  void remove(const QString& key) override {
    values.remove(key);
    if (batchDepth == 0) saved();
  }
  QStringList keys() const override { return values.keys(); }
  void beginBatch() override { ++batchDepth; }
  void endBatch() override {
    if (--batchDepth == 0) saved();
  }

  QHash<QString, DefaultsValue> values;
  int saves = 0;
  int batchDepth = 0;
  // Runs after each save, for tests that check what was already done when it happened.
  std::function<void()> onSave;

 private:
  void saved() {
    ++saves;
    if (onSave) onSave();
  }
};
