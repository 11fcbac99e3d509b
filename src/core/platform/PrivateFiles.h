#pragma once
// The app's own data folder and the files in it hold dictated text. The folders above it
// (~/.local/share) need not be private, so the folder and each file are made private to the
// user explicitly, whatever the umask or an older version left.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace PrivateFiles {
inline constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions folderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates the folder of `filePath` with any missing parents and gives that folder (only)
// mode 0700. False when the folder does not exist afterwards.
bool ensureFolderOf(const QString& filePath);

// Replaces the file at `path` with `bytes` as a whole (a temporary file beside it, renamed over
// it), with mode 0600. The folder must exist already (ensureFolderOf). False when the file
// cannot be written; `error`, when given, then says why.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
}  // namespace PrivateFiles
