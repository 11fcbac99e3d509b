#pragma once
// "history.json": the dictation history as one JSON array of records, newest first.
//
// The file is read record by record, so one record that no longer decodes costs that record
// only. A file that did not read whole is never overwritten: before the first rewrite it is
// moved aside as "history.json.corrupt-<time>", where the user (or a later version) can still
// get at everything it held. The file and its folder hold dictated text and are kept private
// to the user (0600 and 0700) whatever the umask.
#include <QList>
#include <QString>

#include "core/model/DictationRecord.h"

namespace HistoryFile {
// The file holds at most this many records.
constexpr qsizetype maximumRecords = 200;

struct Loaded {
  QList<DictationRecord> records;  // in file order
  int skipped = 0;                 // elements that were not a readable record
  // Something in the file could not be read: a skipped record, or a file that exists but is
  // not a JSON array. Such a file must be set aside before it is replaced.
  bool damaged = false;
};

// A missing file is an empty history and not damaged. Logs a warning with the number of
// skipped records (never their content).
Loaded load(const QString& path);

// The file's bytes: the first maximumRecords records, pretty-printed with sorted keys.
QByteArray encode(const QList<DictationRecord>& records);

// Replaces the file with `records` in one atomic write, creating its folder. An existing file
// that does not read whole is first moved aside (see backupPath); when that move fails the
// file is left as it is and nothing is written. False, with the reason, when nothing was
// written.
bool save(const QString& path, const QList<DictationRecord>& records, QString* error = nullptr);

// Where a damaged file goes: "<path>.corrupt-<UTC time>", with "-2", "-3"… added when that
// name is taken.
QString backupPath(const QString& path);
}  // namespace HistoryFile
