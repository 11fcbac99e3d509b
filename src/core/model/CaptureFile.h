#pragma once
// "dictation-capture.jsonl": one compact JSON object per finished result, one per line, for
// reviewing what was heard and what was produced. The file only grows: a line is appended to
// an existing file, and a file that cannot be opened for appending is kept as it is (the new
// line is dropped and the reason reported), never replaced. A new file is written whole and
// atomically. The file and its folder are private to the user (0600 and 0700).
#include <QDateTime>
#include <QString>

namespace CaptureFile {
// One line with "at", "app", "kind", "raw" and "cleaned", ending in a line feed.
QByteArray line(const QDateTime& at, const QString& app, const QString& kind, const QString& raw,
                const QString& cleaned);

// Appends the line to the file, creating the file and its folder when needed. False, with the
// reason, when the line was not written.
bool append(const QString& path, const QByteArray& line, QString* error = nullptr);

// The status line of the file: "No capture file yet." when it does not exist (or its size
// cannot be read); else "<n> dictation(s) · <k> KB" with n its non-empty lines (0 when it is
// not UTF-8 text) and k its size in KiB, at least 1.
QString status(const QString& path);
}  // namespace CaptureFile
