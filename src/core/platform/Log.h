#pragma once
// Logging categories, one per area, all under "dev.tembric.lorvane". Debug lines are
// off unless QT_LOGGING_RULES turns them on; "default level" lines use qCInfo.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcPermissions)
Q_DECLARE_LOGGING_CATEGORY(lcInsert)
Q_DECLARE_LOGGING_CATEGORY(lcShortcut)
Q_DECLARE_LOGGING_CATEGORY(lcContext)
Q_DECLARE_LOGGING_CATEGORY(lcAi)
Q_DECLARE_LOGGING_CATEGORY(lcSelection)
Q_DECLARE_LOGGING_CATEGORY(lcTap)
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)
Q_DECLARE_LOGGING_CATEGORY(lcDefaults)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
// Where a dictation's time goes, at debug level only: for benchmarks reading the log.
Q_DECLARE_LOGGING_CATEGORY(lcTiming)
