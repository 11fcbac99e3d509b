// The live transcript cleaned for the user's cleanup mode.
#include "core/model/AppModel.h"
#include "core/pipeline/Cleanup.h"

QString AppModel::cleanedTextForCurrentMode() const {
  const QString input = finalizedText_ + volatileText_;
  if (cleanMode_ == CleanMode::rules) return RuleCleaner::clean(input, wordReplacements_, activeProfile_);
  return RuleCleaner::applySpokenFormatting(RuleCleaner::applyReplacements(input, wordReplacements_), activeProfile_);
}

void AppModel::refreshCleaned() { setCleanedText(cleanedTextForCurrentMode()); }
