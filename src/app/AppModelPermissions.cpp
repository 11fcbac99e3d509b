#include "app/AppModel.h"

// Filled in with the permission state.
void AppModel::refreshPermissions() {}
// Filled in with the permission state.
void AppModel::applyActivation() {}
// Filled in with the permission state.
void AppModel::relaunch() {}
