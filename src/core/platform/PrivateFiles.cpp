#include "core/platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PrivateFiles {

bool ensureFolderOf(const QString& filePath) {
  const QString folder = QFileInfo(filePath).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  QFile::setPermissions(folder, folderMode);
  return true;
}

}  // namespace PrivateFiles
