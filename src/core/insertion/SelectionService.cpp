#include "core/insertion/SelectionService.h"

#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

#include "core/insertion/PasteService.h"
#include "core/platform/AppIdentity.h"
#include "core/platform/Log.h"
#include "core/platform/Platform.h"
#include "core/platform/Scheduler.h"
#include "core/platform/Text.h"

namespace SelectionService {
namespace {

const QString chromePrefix = QStringLiteral("com.google.Chrome");
// How long the snapshot asks again for a focused element in the target, and how often.
constexpr std::chrono::milliseconds focusSettle{300};
constexpr std::chrono::milliseconds focusRetry{50};

bool isSecure(const AccessibleElement& element) {
  return element.role() == AccessibilityRoles::secureTextField ||
         element.subrole() == AccessibilityRoles::secureTextField;
}

QString roleOf(const AccessibleElement& element) { return element.role().value_or(QStringLiteral("unknown")); }

bool usable(const QString& text) { return !Text::isBlank(text) && Text::graphemeCount(text) <= maximumCharacters; }

AccessibleElementPtr focusedElement(const Platform& platform) {
  Accessibility& accessibility = *platform.accessibility;
  if (AccessibleElementPtr focused = accessibility.focusedElement()) return focused;
  if (!platform.workspace) return nullptr;
  const std::optional<RunningApplication> frontmost = platform.workspace->frontmostApplication();
  if (!frontmost) return nullptr;
  AccessibleElementPtr application = accessibility.applicationElement(frontmost->pid);
  if (!application) return nullptr;
  // Applications that build their tree only on request are asked to; a refusal is no error.
  application->setAttribute(BooleanAttribute::manualAccessibility, true);
  application->setAttribute(BooleanAttribute::enhancedUserInterface, true);
  return application->focusedElement();
}

std::optional<QString> selectedText(const AccessibleElement& element) {
  if (std::optional<QString> selected = element.selectedText(); selected && usable(*selected)) return selected;
  const std::optional<QString> value = element.value();
  if (!value) return std::nullopt;
  const std::optional<TextRange> range = element.selectedTextRange();
  if (!range) return std::nullopt;
  const qint64 size = value->size();
  if (range->location < 0 || range->length < 1) return std::nullopt;
  // Written so that a location plus length beyond the integer range counts as outside.
  if (range->location > size || range->length > size - range->location) return std::nullopt;
  return value->mid(range->location, range->length);
}

struct Found {
  AccessibleElementPtr element;
  QString text;
};

std::optional<Found> selectionInTree(const AccessibleElement& element, int depth, int& budget) {
  if (depth > maximumSearchDepth || budget < 1) return std::nullopt;
  const std::optional<QList<AccessibleElementPtr>> children = element.children();
  if (!children) return std::nullopt;
  for (const AccessibleElementPtr& child : *children) {
    if (!child) continue;
    --budget;
    if (budget < 1) return std::nullopt;
    if (!isSecure(*child)) {
      if (std::optional<QString> text = selectedText(*child); text && usable(*text)) return Found{child, *text};
    }
    if (std::optional<Found> below = selectionInTree(*child, depth + 1, budget)) return below;
    if (budget < 1) return std::nullopt;
  }
  return std::nullopt;
}

bool canCopySelection(const RunningApplication& app) {
  const QString& identifier = app.bundleIdentifier;
  if (identifier.isEmpty()) return false;
  if (terminalApps().contains(identifier)) return false;
  if (webApps().contains(identifier)) return true;
  if (identifier.startsWith(chromePrefix)) return true;
  return AppIdentity::isElectron(app.bundleURL);
}

std::optional<QString> copySelection(const Platform& platform) {
  // A copy keeps nothing between calls: a service of its own does what the app's would.
  QFuture<std::optional<QString>> copy = PasteService(platform).copySelection(std::chrono::milliseconds(copyTimeoutMs));
  copy.waitForFinished();
  if (copy.isCanceled() || copy.resultCount() == 0) return std::nullopt;
  return copy.result();
}

std::optional<SelectionSnapshot> takeSnapshot(const Platform& platform, const std::optional<RunningApplication>& app) {
  if (!platform.accessibility || !platform.accessibility->isTrusted()) return std::nullopt;
  std::optional<qint32> appPID;
  if (app) appPID = static_cast<qint32>(app->pid);

  AccessibleElementPtr focused = focusedElement(platform);
  if (!focused && app && platform.scheduler) {
    // The press that starts a dictation can come right after the target's window was
    // activated, before its toolkit has handled the focus change and named a focused element;
    // typing over a selection because of that is the worst outcome, so it is asked again for a
    // short while.
    Scheduler& clock = *platform.scheduler;
    const Scheduler::TimePoint began = clock.now();
    while (!focused && clock.now() - began < focusSettle) {
      clock.blockingSleep(focusRetry);
      focused = focusedElement(platform);
    }
    if (focused) {
      qCDebug(lcSelection, "selection: a focused element appeared after %lld ms",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - began).count()));
    }
  }
  if (focused && !isSecure(*focused)) {
    if (std::optional<QString> text = selectedText(*focused); text && usable(*text)) {
      return SelectionSnapshot{*text, focused, focused, SelectionSource::accessibility, appPID};
    }
    int budget = searchBudget;
    if (std::optional<Found> found = selectionInTree(*focused, 0, budget); found && usable(found->text)) {
      qCDebug(lcSelection, "selection: found on descendant role=%s", qUtf8Printable(roleOf(*found->element)));
      return SelectionSnapshot{found->text, found->element, focused, SelectionSource::accessibility, appPID};
    }
    qCDebug(lcSelection, "selection: none via AX (role=%s)", qUtf8Printable(roleOf(*focused)));
  }

  if (!platform.workspace) return std::nullopt;
  const std::optional<RunningApplication> target = app ? app : platform.workspace->frontmostApplication();
  if (!target) return std::nullopt;
  if (*target == platform.workspace->currentApplication()) return std::nullopt;
  const std::optional<RunningApplication> frontmost = platform.workspace->frontmostApplication();
  if (!frontmost || frontmost->pid != target->pid || !canCopySelection(*target)) return std::nullopt;

  if (std::optional<QString> copied = copySelection(platform); copied && usable(*copied)) {
    const QString identifier =
        target->bundleIdentifier.isEmpty() ? QStringLiteral("unknown") : target->bundleIdentifier;
    qCDebug(lcSelection, "selection: copied from %s", qUtf8Printable(identifier));
    return SelectionSnapshot{*copied, nullptr, nullptr, SelectionSource::clipboard, static_cast<qint32>(target->pid)};
  }
  qCDebug(lcSelection, "selection: none");
  return std::nullopt;
}

bool stillSelected(const Platform& platform, const SelectionSnapshot& snapshot) {
  if (snapshot.source == SelectionSource::clipboard) {
    if (!snapshot.appPID || !platform.workspace) return false;
    const std::optional<RunningApplication> frontmost = platform.workspace->frontmostApplication();
    if (!frontmost || frontmost->pid != *snapshot.appPID) return false;
    const std::optional<QString> copied = copySelection(platform);
    if (!copied) return false;
    return Text::trimmed(*copied) == Text::trimmed(snapshot.text);
  }
  if (!snapshot.focus || !snapshot.element || !platform.accessibility) return false;
  const AccessibleElementPtr focused = focusedElement(platform);
  if (!focused) {
    qCDebug(lcSelection, "selection: changed (no focused element)");
    return false;
  }
  if (!focused->equals(*snapshot.focus)) {
    qCDebug(lcSelection, "selection: changed (the focus moved to role=%s)", qUtf8Printable(roleOf(*focused)));
    return false;
  }
  if (const std::optional<QString> text = selectedText(*snapshot.element)) {
    if (*text != snapshot.text) qCDebug(lcSelection, "selection: changed (another text is selected)");
    return *text == snapshot.text;
  }
  // A selection found on a descendant may be unreadable from it once the focus moved inside.
  const bool descendant = !snapshot.element->equals(*snapshot.focus);
  if (!descendant) qCDebug(lcSelection, "selection: changed (the selection is unreadable)");
  return descendant;
}

}  // namespace

const QSet<QString>& webApps() {
  static const QSet<QString> apps{
      QStringLiteral("com.apple.Safari"),
      QStringLiteral("com.apple.Notes"),
      QStringLiteral("com.apple.mail"),
      QStringLiteral("org.mozilla.firefox"),
      QStringLiteral("com.microsoft.edgemac"),
      QStringLiteral("com.brave.Browser"),
      QStringLiteral("com.vivaldi.Vivaldi"),
      QStringLiteral("com.operasoftware.Opera"),
      QStringLiteral("company.thebrowser.Browser"),
      QStringLiteral("com.tinyspeck.slackmacgap"),
  };
  return apps;
}

const QSet<QString>& terminalApps() {
  static const QSet<QString> apps{
      QStringLiteral("com.apple.Terminal"),    QStringLiteral("com.googlecode.iterm2"),
      QStringLiteral("com.cmuxterm.app"),      QStringLiteral("dev.warp.Warp-Stable"),
      QStringLiteral("com.mitchellh.ghostty"),
  };
  return apps;
}

QFuture<std::optional<SelectionSnapshot>> snapshot(const Platform& platform, std::optional<RunningApplication> app) {
  return QtConcurrent::run([platform, app = std::move(app)] { return takeSnapshot(platform, app); });
}

std::optional<QString> contextText(const Platform& platform) {
  if (!platform.accessibility || !platform.accessibility->isTrusted()) return std::nullopt;
  const AccessibleElementPtr focused = focusedElement(platform);
  if (!focused || isSecure(*focused)) return std::nullopt;
  std::optional<QString> text = focused->selectedText();
  if (!text || Text::isBlank(*text)) text = focused->value();
  if (!text || Text::isBlank(*text)) return std::nullopt;
  // Cut between user-perceived characters, never inside one.
  return Text::leftGraphemes(*text, maximumCharacters);
}

QFuture<bool> isStillSelected(const Platform& platform, SelectionSnapshot snapshot) {
  return QtConcurrent::run([platform, snapshot = std::move(snapshot)] { return stillSelected(platform, snapshot); });
}

}  // namespace SelectionService
