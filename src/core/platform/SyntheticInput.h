#pragma once
// Marks the time during which this process posts keyboard events of its own (typing,
// paste and copy chords). The key tap sees those events like the user's, from the same
// input device, and must never let them start, stop or latch a dictation.
#include <QtGlobal>

namespace SyntheticInput {
// Brackets one burst of posted events; nests.
void beginPosting();
void endPosting();
// True while posting, and for a short grace period afterwards: the server delivers posted
// events to the tap asynchronously, after the poster has returned. A tap that can tell the
// device an event came from (X11: the XTest keyboard) marks only posted-device events, so the
// user's own keys in that time still count.
bool isPostingRecently();

class Scope {
 public:
  Scope() { beginPosting(); }
  ~Scope() { endPosting(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};
}  // namespace SyntheticInput
