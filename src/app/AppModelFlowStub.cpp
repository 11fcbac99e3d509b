#include "app/AppModel.h"

// The dictation flow replaces this file with the real start and stop.
void AppModel::toggleDictation() {}
