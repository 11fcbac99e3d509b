#pragma once
// A moment said relative to now in the user's language with full unit names ("5 minutes ago",
// "in 2 days"), as the panes show the dates of dictations. Computed when asked; nothing refreshes it.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace RelativeTime {

// The largest whole unit the distance reaches (seconds, minutes, hours, days, weeks, months,
// years), counted towards zero. `locale` is an ICU locale id; empty means the process default,
// which ICU takes from the environment (LANG, LC_ALL).
QString describe(const QDateTime& date, const QDateTime& now, const QByteArray& locale = {});

}  // namespace RelativeTime
