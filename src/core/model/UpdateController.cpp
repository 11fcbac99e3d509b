#include "core/model/UpdateController.h"

#include "core/platform/Updater.h"

UpdateController::UpdateController(std::shared_ptr<Updater> updater) : updater_(std::move(updater)) {
  if (updater_) updater_->start();
}

void UpdateController::checkForUpdates() {
  if (updater_) updater_->checkForUpdates();
}
