#pragma once
// The holder of the app's updater: starts it when made, and runs the check the user asks for.
#include <memory>

class Updater;

class UpdateController {
 public:
  explicit UpdateController(std::shared_ptr<Updater> updater);
  UpdateController(const UpdateController&) = delete;
  UpdateController& operator=(const UpdateController&) = delete;

  void checkForUpdates();

 private:
  const std::shared_ptr<Updater> updater_;
};
