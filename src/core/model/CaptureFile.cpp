#include "core/model/CaptureFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUtf8StringView>

#include "core/platform/Identifiers.h"
#include "core/platform/PrivateFiles.h"

namespace CaptureFile {

QByteArray line(const QDateTime& at, const QString& app, const QString& kind, const QString& raw,
                const QString& cleaned) {
  QJsonObject object;
  object.insert(QStringLiteral("at"), Identifiers::iso8601(at));
  object.insert(QStringLiteral("app"), app);
  object.insert(QStringLiteral("kind"), kind);
  object.insert(QStringLiteral("raw"), raw);
  object.insert(QStringLiteral("cleaned"), cleaned);
  // Compact output escapes line breaks inside the strings: the object stays on one line.
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool append(const QString& path, const QByteArray& line, QString* error) {
  if (!PrivateFiles::ensureFolderOf(path)) {
    if (error) *error = QStringLiteral("cannot create the folder of %1").arg(path);
    return false;
  }
  const QFileInfo info(path);
  if (info.exists() || info.isSymLink()) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
      if (error) *error = file.errorString();
      return false;
    }
    file.setPermissions(PrivateFiles::fileMode);
    const bool written = file.write(line) == line.size();
    file.close();
    if (!written && error) *error = file.errorString();
    return written;
  }
  return PrivateFiles::writeFile(path, line, error);
}

QString status(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return QStringLiteral("No capture file yet.");
  const qint64 size = info.size();
  qint64 lines = 0;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    if (QUtf8StringView(bytes).isValidUtf8()) {
      // A line feed is one byte in UTF-8 and never part of another character, so the
      // non-empty lines can be counted on the bytes.
      qsizetype start = 0;
      while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        if (end > start) ++lines;
        start = end + 1;
      }
    }
  }
  const qint64 kilobytes = size >= 2048 ? size / 1024 : 1;
  return QStringLiteral("%1 dictation%2 \u00B7 %3 KB")
      .arg(lines)
      .arg(lines == 1 ? QString() : QStringLiteral("s"))
      .arg(kilobytes);
}

}  // namespace CaptureFile
