#include "core/model/DictationRecord.h"

#include "core/platform/Identifiers.h"
#include "core/platform/Text.h"

#include <QHashFunctions>

QJsonObject DictationRecord::toJson() const {
  QJsonObject object;
  object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
  object.insert(QStringLiteral("date"), Identifiers::iso8601(date));
  object.insert(QStringLiteral("appName"), appName);
  object.insert(QStringLiteral("text"), text);
  if (raw) object.insert(QStringLiteral("raw"), *raw);
  return object;
}

std::optional<DictationRecord> DictationRecord::fromJson(const QJsonObject& object) {
  const QJsonValue id = object.value(QStringLiteral("id"));
  const QJsonValue date = object.value(QStringLiteral("date"));
  const QJsonValue appName = object.value(QStringLiteral("appName"));
  const QJsonValue text = object.value(QStringLiteral("text"));
  if (!id.isString() || !date.isString() || !appName.isString() || !text.isString()) return std::nullopt;
  // QUuid also reads braced forms; the file holds the bare 36-character text only.
  const QString idText = id.toString();
  const QUuid uuid = QUuid::fromString(idText);
  if (idText.size() != 36 || uuid.isNull()) return std::nullopt;
  const std::optional<QDateTime> when = Identifiers::parseIso8601(date.toString());
  if (!when) return std::nullopt;
  DictationRecord record{uuid, *when, appName.toString(), text.toString(), std::nullopt};
  const QJsonValue raw = object.value(QStringLiteral("raw"));
  if (raw.isString())
    record.raw = raw.toString();
  else if (!raw.isUndefined() && !raw.isNull())
    return std::nullopt;
  return record;
}

bool operator==(const DictationRecord& a, const DictationRecord& b) {
  return a.id == b.id && a.date == b.date && Text::canonicallyEqual(a.appName, b.appName) &&
         Text::canonicallyEqual(a.text, b.text) && a.raw.has_value() == b.raw.has_value() &&
         (!a.raw || Text::canonicallyEqual(*a.raw, *b.raw));
}

size_t qHash(const DictationRecord& record, size_t seed) {
  // Canonically equal texts must hash alike, so the texts are hashed in one normal form.
  QtPrivate::QHashCombine combine;
  seed = combine(seed, record.id);
  seed = combine(seed, record.date.toMSecsSinceEpoch());
  seed = combine(seed, record.appName.normalized(QString::NormalizationForm_C));
  seed = combine(seed, record.text.normalized(QString::NormalizationForm_C));
  seed = combine(seed, record.raw.has_value());
  if (record.raw) seed = combine(seed, record.raw->normalized(QString::NormalizationForm_C));
  return seed;
}
