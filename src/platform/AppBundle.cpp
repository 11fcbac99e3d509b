#include "platform/AppBundle.h"

#include <QDir>
#include <QFileInfo>

namespace AppBundle {

bool isElectron(const QString& bundleLocation) {
  if (bundleLocation.isEmpty()) return false;
  // A launcher on the PATH is often a link into the install folder: follow it.
  const QFileInfo given(bundleLocation);
  const QString canonical = given.canonicalFilePath();
  const QFileInfo info(canonical.isEmpty() ? given.absoluteFilePath() : canonical);
  const QDir folder = info.isDir() ? QDir(info.absoluteFilePath()) : info.absoluteDir();
  if (QFileInfo::exists(folder.filePath(QStringLiteral("resources/app.asar")))) return true;
  // An unpacked application is told apart from a plain "resources/app" folder of some
  // other program by the Chromium runtime file every Electron build ships beside it.
  return QFileInfo(folder.filePath(QStringLiteral("resources/app"))).isDir() &&
         QFileInfo::exists(folder.filePath(QStringLiteral("v8_context_snapshot.bin")));
}

}  // namespace AppBundle
