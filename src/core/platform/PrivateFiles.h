#pragma once
// The app's own data folder and the files in it hold dictated text. The folders above it
// (~/.local/share) need not be private, so the folder and each file are made private to the
// user explicitly, whatever the umask or an older version left.
#include <QFileDevice>
#include <QString>

namespace PrivateFiles {
inline constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions folderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates the folder of `filePath` with any missing parents and gives that folder (only)
// mode 0700. False when the folder does not exist afterwards.
bool ensureFolderOf(const QString& filePath);
}  // namespace PrivateFiles
