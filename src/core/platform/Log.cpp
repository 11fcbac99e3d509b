#include "core/platform/Log.h"

Q_LOGGING_CATEGORY(lcApp, "dev.tembric.lorvane.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPermissions, "dev.tembric.lorvane.permissions", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInsert, "dev.tembric.lorvane.insert", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShortcut, "dev.tembric.lorvane.shortcut", QtInfoMsg)
Q_LOGGING_CATEGORY(lcContext, "dev.tembric.lorvane.context", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAi, "dev.tembric.lorvane.ai", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSelection, "dev.tembric.lorvane.selection", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTap, "dev.tembric.lorvane.tap", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSpeech, "dev.tembric.lorvane.speech", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDefaults, "dev.tembric.lorvane.defaults", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "dev.tembric.lorvane.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTiming, "dev.tembric.lorvane.timing", QtInfoMsg)
