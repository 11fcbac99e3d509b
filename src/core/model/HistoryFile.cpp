#include "core/model/HistoryFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/platform/Log.h"
#include "core/platform/PrivateFiles.h"

namespace HistoryFile {
namespace {

enum class Problem { none, cannotOpen, notAnArray };

// Reads without logging: save() looks at the file again before replacing it.
Loaded read(const QString& path, Problem* problem) {
  Loaded loaded;
  *problem = Problem::none;
  QFile file(path);
  if (!file.exists()) return loaded;
  if (!file.open(QIODevice::ReadOnly)) {
    *problem = Problem::cannotOpen;
    loaded.damaged = true;
    return loaded;
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
    *problem = Problem::notAnArray;
    loaded.damaged = true;
    return loaded;
  }
  const QJsonArray array = document.array();
  loaded.records.reserve(array.size());
  for (const QJsonValue& element : array) {
    std::optional<DictationRecord> record;
    if (element.isObject()) record = DictationRecord::fromJson(element.toObject());
    if (record)
      loaded.records.append(std::move(*record));
    else
      ++loaded.skipped;
  }
  loaded.damaged = loaded.skipped > 0;
  return loaded;
}

}  // namespace

Loaded load(const QString& path) {
  Problem problem;
  Loaded loaded = read(path, &problem);
  switch (problem) {
    case Problem::cannotOpen:
      qCWarning(lcApp) << "history: cannot read" << path << "- it is kept and set aside before the next save";
      break;
    case Problem::notAnArray:
      qCWarning(lcApp) << "history:" << path
                       << "is not a JSON array of records - it is kept and set aside before the next save";
      break;
    case Problem::none:
      if (loaded.skipped > 0)
        qCWarning(lcApp) << "history: skipped" << loaded.skipped << "of" << loaded.skipped + loaded.records.size()
                         << "records that could not be read; the file is set aside before the next save";
      break;
  }
  return loaded;
}

QByteArray encode(const QList<DictationRecord>& records) {
  QJsonArray array;
  const qsizetype count = std::min(records.size(), maximumRecords);
  for (qsizetype i = 0; i < count; ++i) array.append(records[i].toJson());
  // QJsonObject keeps its keys sorted, which is the order the file promises.
  return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QString backupPath(const QString& path) {
  const QString base = path + QStringLiteral(".corrupt-") +
                       QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  QString candidate = base;
  for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
    candidate = base + QLatin1Char('-') + QString::number(n);
  return candidate;
}

bool save(const QString& path, const QList<DictationRecord>& records, QString* error) {
  if (!PrivateFiles::ensureFolderOf(path)) {
    if (error) *error = QStringLiteral("cannot create the folder of %1").arg(path);
    return false;
  }
  Problem problem;
  if (read(path, &problem).damaged) {
    const QString backup = backupPath(path);
    if (!QFile::rename(path, backup)) {
      qCWarning(lcApp) << "history: cannot move the unreadable" << path << "aside; it is left as it is";
      if (error) *error = QStringLiteral("cannot move %1 aside").arg(path);
      return false;
    }
    QFile::setPermissions(backup, PrivateFiles::fileMode);
    qCWarning(lcApp) << "history: the unreadable file was moved to" << backup;
  }
  return PrivateFiles::writeFile(path, encode(records), error);
}

}  // namespace HistoryFile
