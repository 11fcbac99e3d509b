#pragma once
// An updater that counts the calls it gets.
#include "core/platform/Updater.h"

class FakeUpdater final : public Updater {
 public:
  void start() override { ++starts; }
  void checkForUpdates() override { ++checks; }
  bool canCheckForUpdates() const override { return true; }

  int starts = 0;
  int checks = 0;
};
