#include "core/platform/Identifiers.h"

#include <QTimeZone>
#include <QUuid>

namespace Identifiers {

QString makeUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString iso8601(const QDateTime& time) {
  QDateTime utc = time.toUTC();
  utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
  return utc.toString(Qt::ISODate);
}

std::optional<QDateTime> parseIso8601(const QString& text) {
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
  if (!parsed.isValid()) return std::nullopt;
  // A text without a zone is read as UTC, which is what this app writes.
  if (parsed.timeSpec() == Qt::LocalTime && !text.endsWith(QLatin1Char('Z'))) parsed.setTimeSpec(Qt::UTC);
  return parsed.toUTC();
}

}  // namespace Identifiers
