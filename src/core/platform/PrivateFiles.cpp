#include "core/platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace PrivateFiles {

bool ensureFolderOf(const QString& filePath) {
  const QString folder = QFileInfo(filePath).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  QFile::setPermissions(folder, folderMode);
  return true;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  file.setPermissions(fileMode);
  // QSaveFile remembers a write that failed: the commit then fails, and the old file stays.
  file.write(bytes);
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace PrivateFiles
