#pragma once
// One entry of the dictation history, and its form inside "history.json".
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <cstddef>
#include <optional>

struct DictationRecord {
  QUuid id;
  QDateTime date;
  QString appName;
  QString text;
  // Absent in records of older files; distinct from an empty text.
  std::optional<QString> raw;

  QJsonObject toJson() const;
  // Nothing when "id", "date", "appName" or "text" is missing, of the wrong type or malformed.
  static std::optional<DictationRecord> fromJson(const QJsonObject& object);

  friend bool operator==(const DictationRecord& a, const DictationRecord& b);
  friend bool operator!=(const DictationRecord& a, const DictationRecord& b) { return !(a == b); }
};

size_t qHash(const DictationRecord& record, size_t seed = 0);
