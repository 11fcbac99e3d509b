#pragma once
// The preferences store backed by one JSON file, written atomically on every change
// (or once per batch). Each entry is {"type": ..., "value": ...} so types round-trip.
// A file that does not parse is moved aside as "<name>.corrupt-<time>" and reported in
// the log; the store then starts empty rather than overwrite what the user had.
#include "core/platform/UserDefaults.h"

#include <QHash>
#include <QMutex>

class JsonUserDefaults final : public UserDefaults {
 public:
  explicit JsonUserDefaults(QString filePath);

  std::optional<DefaultsValue> value(const QString& key) const override;
  void setValue(const QString& key, const DefaultsValue& value) override;
  void remove(const QString& key) override;
  QStringList keys() const override;
  void beginBatch() override;
  void endBatch() override;

  QString filePath() const { return path_; }
  // Where a file that did not parse was moved, or empty.
  QString quarantinedPath() const { return quarantined_; }
  // False when the last write failed (the log says why).
  bool lastSaveSucceeded() const;

 private:
  void load();
  // Writes the file; the reason when that failed, or empty. Called with the lock held.
  QString saveLocked();
  void reportSaveFailure(const QString& failure) const;

  QString path_;
  QString quarantined_;
  mutable QMutex mutex_;
  QHash<QString, DefaultsValue> values_;
  int batchDepth_ = 0;
  bool dirty_ = false;
  bool lastSaveOk_ = true;
};
