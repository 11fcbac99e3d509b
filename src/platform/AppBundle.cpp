#include "platform/AppBundle.h"

#include <QDir>
#include <QFileInfo>

namespace AppBundle {

bool isElectron(const QString& bundleLocation) {
  if (bundleLocation.isEmpty()) return false;
  const QFileInfo info(bundleLocation);
  const QDir folder = info.isDir() ? QDir(info.absoluteFilePath()) : info.absoluteDir();
  if (QFileInfo::exists(folder.filePath(QStringLiteral("resources/app.asar")))) return true;
  // An unpacked application is told apart from a plain "resources/app" folder of some
  // other program by the Chromium runtime file every Electron build ships beside it.
  return QFileInfo(folder.filePath(QStringLiteral("resources/app"))).isDir() &&
         QFileInfo::exists(folder.filePath(QStringLiteral("v8_context_snapshot.bin")));
}

}  // namespace AppBundle
