#pragma once
// Finding the text the user has selected in the frontmost application: through the
// accessibility bus (the focused element and a bounded part of its subtree), or for
// applications that expose no selection that way, by copying it through the clipboard.
#include <QFuture>
#include <QSet>
#include <QString>
#include <optional>

#include "core/platform/Accessibility.h"
#include "core/platform/Workspace.h"

struct Platform;

enum class SelectionSource { accessibility, clipboard };

struct SelectionSnapshot {
  QString text;
  AccessibleElementPtr element;  // whose selection was read; null for a clipboard capture
  AccessibleElementPtr focus;    // the focused element at capture time; null for a clipboard capture
  SelectionSource source = SelectionSource::accessibility;
  std::optional<qint32> appPID;
};

namespace SelectionService {
// A usable selection has at most this many user-perceived characters; context text is cut
// to this many.
constexpr qsizetype maximumCharacters = 12000;
// The subtree search goes at most this deep below the focused element and examines at
// most this many elements in all.
constexpr int maximumSearchDepth = 7;
constexpr int searchBudget = 500;
// How long a clipboard copy waits for the clipboard to change.
constexpr int copyTimeoutMs = 150;

// Bundle identifiers whose selection may be copied through the clipboard, and those never
// copied from.
const QSet<QString>& webApps();
const QSet<QString>& terminalApps();

// The selection in the given application (or the frontmost one, for the clipboard step).
// Runs on the global thread pool; the future finishes there. Await it, never block the main
// thread on it: a clipboard copy is served there.
QFuture<std::optional<SelectionSnapshot>> snapshot(const Platform& platform, std::optional<RunningApplication> app);

// The focused field's selected text, else its whole text, cut to its first 12000
// user-perceived characters; none when untrusted, nothing is focused, the field is a
// password field or both are blank. Synchronous, on the caller's thread.
std::optional<QString> contextText(const Platform& platform);

// Whether the captured selection is still the one selected now. Runs on the global thread
// pool, like snapshot().
QFuture<bool> isStillSelected(const Platform& platform, SelectionSnapshot snapshot);
}  // namespace SelectionService
