#pragma once
// What an application's install folder tells about it.
#include <QString>

namespace AppBundle {
// Whether the application at this location (its install folder, or its executable inside
// that folder) is built on Electron: its folder holds the packed application
// "resources/app.asar" or the unpacked "resources/app" next to Electron's runtime files.
// Reads the file system on every call. False for an empty location.
bool isElectron(const QString& bundleLocation);
}  // namespace AppBundle
