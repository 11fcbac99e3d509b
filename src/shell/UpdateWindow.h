#pragma once
// The updater of a build that has no update feed: a check tells the version that runs and how
// to get a newer one, in a small window of its own.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/platform/Updater.h"

class UpdateWindow : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateWindow(const QString& version, QWidget* parent = nullptr);
};

class NoFeedUpdater : public Updater {
 public:
  explicit NoFeedUpdater(QString version);
  ~NoFeedUpdater() override;

  void start() override {}
  // Opens the window, or brings the open one forward.
  void checkForUpdates() override;
  bool canCheckForUpdates() const override { return true; }

  // The open window, if any; closing it destroys it.
  UpdateWindow* window() const { return window_; }

 private:
  const QString version_;
  QPointer<UpdateWindow> window_;
};
