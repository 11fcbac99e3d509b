#pragma once
#include <QString>

class Updater {
 public:
  virtual ~Updater() = default;
  virtual void start() = 0;
  virtual void checkForUpdates() = 0;
  virtual bool canCheckForUpdates() const = 0;
};
