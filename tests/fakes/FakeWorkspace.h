#pragma once
// An in-memory workspace: the test sets which application is frontmost (and where its window
// is), which are running and their window titles, and reads back what was activated, opened,
// revealed and relaunched.
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include "core/platform/Workspace.h"

class FakeWorkspace : public Workspace {
 public:
  std::optional<RunningApplication> frontmost;
  std::optional<QRect> frontmostFrame;  // the active window's frame, in the display's pixels
  RunningApplication current{4242, QStringLiteral("dev.tembric.lorvane"), QStringLiteral("Lorvane"),
                             AppIcon{QStringLiteral("lorvane"), {}}, QStringLiteral("/usr/bin"), 0};
  QHash<qint64, QString> titles;  // by pid
  QSet<qint64> running;           // pids; the current and the frontmost application count as running
  bool activateResult = true;     // what activate() answers when the app is running
  bool activationMovesFront = true;  // a successful activate() makes the app frontmost
  bool openResult = true;
  bool relaunchResult = true;
  bool settingsResult = true;

  QList<RunningApplication> activated;
  QList<QUrl> openedUrls;
  QStringList revealedFiles;
  QList<SettingsPanel> openedSettings;
  int relaunches = 0;

  std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
  RunningApplication currentApplication() override { return current; }
  std::optional<QRect> frontmostWindowFrame() override { return frontmostFrame; }
  QString windowTitle(const RunningApplication& app) override { return titles.value(app.pid); }
  bool activate(const RunningApplication& app) override {
    activated << app;
    if (!isRunning(app) || !activateResult) return false;
    if (activationMovesFront) frontmost = app;
    return true;
  }
  bool isRunning(const RunningApplication& app) override {
    if (app.pid <= 0) return false;
    return running.contains(app.pid) || app.pid == current.pid || (frontmost && frontmost->pid == app.pid);
  }
  bool openUrl(const QUrl& url) override {
    openedUrls << url;
    return openResult && url.isValid();
  }
  bool revealFile(const QString& path) override {
    revealedFiles << path;
    return openResult;
  }
  bool launchNewInstance() override {
    ++relaunches;
    return relaunchResult;
  }
  bool openSettings(SettingsPanel panel) override {
    openedSettings << panel;
    return settingsResult;
  }

  // A running application as the Linux workspace would report it.
  static RunningApplication app(qint64 pid, const QString& bundleIdentifier, const QString& name = {},
                                const QString& bundleURL = {}) {
    RunningApplication a;
    a.pid = pid;
    a.bundleIdentifier = bundleIdentifier;
    a.localizedName = name;
    a.bundleURL = bundleURL;
    return a;
  }
};
