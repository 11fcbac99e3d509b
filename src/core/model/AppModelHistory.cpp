// The history of finished dictations and the capture log, kept in the app's data folder.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "core/model/AppModel.h"
#include "core/model/CaptureFile.h"
#include "core/model/HistoryFile.h"
#include "core/platform/Log.h"
#include "core/platform/Text.h"

namespace {
const QString noCaptureFile = QStringLiteral("No capture file yet.");
}  // namespace

QString AppModel::captureFileURL() const {
  return platform_.paths.applicationSupport + QStringLiteral("/dictation-capture.jsonl");
}

QString AppModel::historyFileURL() const {
  return QFileInfo(captureFileURL()).absolutePath() + QStringLiteral("/history.json");
}

void AppModel::loadHistory() {
  // Whatever reads is kept; a file that did not read whole stays untouched until the first
  // save moves it aside.
  setHistory(HistoryFile::load(historyFileURL()).records);
}

void AppModel::recordHistory(const QString& raw, const QString& cleaned) { recordHistory(raw, cleaned, targetApp_); }

void AppModel::recordHistory(const QString& raw, const QString& cleaned, const std::optional<RunningApplication>& app) {
  if (!historyEnabled_) return;
  const QString text = Text::trimmed(cleaned);
  if (text.isEmpty()) return;
  QString appName = app ? app->localizedName : QString();
  if (appName.isEmpty()) appName = QStringLiteral("Unknown app");
  insertHistory(
      0, DictationRecord{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), appName, text, Text::trimmed(raw)});
  if (history_.size() > maximumHistory) removeHistory(maximumHistory, history_.size() - maximumHistory);
  saveHistory();
}

void AppModel::saveHistory() {
  // A failed write leaves the previous file whole (the write is atomic) and the list as it is.
  HistoryFile::save(historyFileURL(), history_);
}

void AppModel::deleteHistory(const DictationRecord& record) {
  const QUuid id = record.id;
  removeHistoryIf([id](const DictationRecord& entry) { return entry.id == id; });
  saveHistory();
}

void AppModel::clearHistory() {
  removeHistory(0, history_.size());
  saveHistory();
}

void AppModel::captureDictation(const QString& raw, const QString& cleaned, const QString& kind) {
  if (!captureDictations_) return;
  const QString heard = Text::trimmed(raw);
  if (heard.isEmpty()) return;
  const QString app = targetApp_ ? targetApp_->localizedName : QString();
  QString error;
  if (!CaptureFile::append(captureFileURL(),
                           CaptureFile::line(QDateTime::currentDateTimeUtc(), app, kind, heard, cleaned), &error))
    qCWarning(lcApp) << "capture: the line was not written and the file was left as it is:" << error;
  refreshCaptureStatus();
}

void AppModel::refreshCaptureStatus() { setCaptureStatus(CaptureFile::status(captureFileURL())); }

void AppModel::revealCaptureFile() {
  const QString path = captureFileURL();
  if (!QFileInfo::exists(path)) {
    setCaptureStatus(noCaptureFile);
    return;
  }
  if (platform_.workspace) platform_.workspace->revealFile(path);
}

void AppModel::clearCaptureFile() {
  QFile::remove(captureFileURL());
  refreshCaptureStatus();
}

bool AppModel::settingsCaptureFileExists() const { return QFileInfo::exists(captureFileURL()); }
