#include "app/AppModel.h"

// Filled in with the history files.
QString AppModel::captureFileURL() const {
  return platform_.paths.applicationSupport + QStringLiteral("/dictation-capture.jsonl");
}
// Filled in with the history files.
QString AppModel::historyFileURL() const {
  return platform_.paths.applicationSupport + QStringLiteral("/history.json");
}
// Filled in with the history files.
void AppModel::loadHistory() {}
// Filled in with the history files.
void AppModel::recordHistory(const QString&, const QString&) {}
// Filled in with the history files.
void AppModel::saveHistory() {}
// Filled in with the history files.
void AppModel::deleteHistory(const DictationRecord&) {}
// Filled in with the history files.
void AppModel::clearHistory() {}
// Filled in with the history files.
void AppModel::captureDictation(const QString&, const QString&, const QString&) {}
// Filled in with the history files.
void AppModel::refreshCaptureStatus() {}
// Filled in with the history files.
void AppModel::revealCaptureFile() {}
// Filled in with the history files.
void AppModel::clearCaptureFile() {}
