#pragma once
// An in-memory desktop: a settable frontmost application, window titles per process, and a
// record of the applications asked to come to the front.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/Workspace.h"

class FakeWorkspace : public Workspace {
 public:
  std::optional<RunningApplication> frontmost;
  RunningApplication current{1, QStringLiteral("dev.tembric.lorvane"), QStringLiteral("Lorvane"), {}, {}, 0};
  QHash<qint64, QString> titles;  // by pid; a missing pid has no window title
  QList<qint64> runningPids;      // isRunning answers true for these
  QList<RunningApplication> activated;
  QList<QUrl> openedUrls;
  QStringList revealedFiles;
  QList<SettingsPanel> openedSettings;
  int titleReads = 0;
  int relaunches = 0;
  bool activateSucceeds = true;

  std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
  RunningApplication currentApplication() override { return current; }
  QString windowTitle(const RunningApplication& app) override {
    ++titleReads;
    return titles.value(app.pid);
  }
  bool activate(const RunningApplication& app) override {
    activated.append(app);
    return activateSucceeds;
  }
  bool isRunning(const RunningApplication& app) override { return runningPids.contains(app.pid); }
  bool openUrl(const QUrl& url) override {
    openedUrls.append(url);
    return true;
  }
  bool revealFile(const QString& path) override {
    revealedFiles.append(path);
    return true;
  }
  bool launchNewInstance() override {
    ++relaunches;
    return true;
  }
  bool openSettings(SettingsPanel panel) override {
    openedSettings.append(panel);
    return true;
  }
};
