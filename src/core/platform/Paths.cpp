#include "core/platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

Paths Paths::standard() {
  Paths p;
  p.applicationSupport =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lorvane");
  p.temporary = QDir::tempPath();
  p.preferencesFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/Lorvane/preferences.json");
  return p;
}

Paths Paths::under(const QString& root) {
  Paths p;
  p.applicationSupport = root + QStringLiteral("/data/Lorvane");
  p.temporary = root + QStringLiteral("/tmp");
  p.preferencesFile = root + QStringLiteral("/config/Lorvane/preferences.json");
  QDir().mkpath(p.temporary);
  return p;
}
