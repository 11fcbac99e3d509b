// How a finished text reaches the application that receives it: which of the paste, the
// accessibility write and synthetic typing is tried, in which order.
#include <QPointer>

#include "core/insertion/AXInsertService.h"
#include "core/insertion/PasteService.h"
#include "core/insertion/TypingService.h"
#include "core/model/AppModel.h"
#include "core/model/FlowSupport.h"
#include "core/platform/Accessibility.h"
#include "core/platform/AppIdentity.h"
#include "core/platform/KeyEventPoster.h"
#include "core/platform/Log.h"
#include "core/platform/Text.h"

namespace {

const QStringList& browserPrefixes() {
  static const QStringList prefixes{
      QStringLiteral("com.google.Chrome"),          QStringLiteral("com.apple.Safari"),
      QStringLiteral("org.mozilla.firefox"),        QStringLiteral("com.microsoft.edgemac"),
      QStringLiteral("company.thebrowser.Browser"), QStringLiteral("com.brave.Browser"),
      QStringLiteral("com.vivaldi.Vivaldi"),        QStringLiteral("com.operasoftware.Opera"),
  };
  return prefixes;
}

}  // namespace

const QSet<QString>& AppModel::directTypingApps() {
  static const QSet<QString> apps{
      QStringLiteral("com.microsoft.VSCode"),     QStringLiteral("com.todesktop.230313mzl4w4u92"),
      QStringLiteral("com.exafunction.windsurf"), QStringLiteral("com.apple.Terminal"),
      QStringLiteral("com.googlecode.iterm2"),    QStringLiteral("com.cmuxterm.app"),
      QStringLiteral("dev.warp.Warp-Stable"),     QStringLiteral("com.mitchellh.ghostty"),
  };
  return apps;
}

bool AppModel::isElectron(const RunningApplication& app) { return AppIdentity::isElectron(app.bundleURL); }

std::optional<QString> AppModel::pasteReason(const std::optional<RunningApplication>& app) {
  if (!app || app->bundleIdentifier.isEmpty()) return std::nullopt;
  const QString& identifier = app->bundleIdentifier;
  if (identifier == QStringLiteral("com.apple.Notes")) return QStringLiteral("notes");
  for (const QString& prefix : browserPrefixes()) {
    if (identifier.startsWith(prefix)) return QStringLiteral("browser");
  }
  if (identifier == QStringLiteral("com.tinyspeck.slackmacgap")) return QStringLiteral("slack");
  if (directTypingApps().contains(identifier)) return std::nullopt;
  if (isElectron(*app)) return QStringLiteral("electron");
  return std::nullopt;
}

PasteService& AppModel::pasteService() {
  if (!paste_) paste_ = std::make_shared<PasteService>(platform_);
  return *paste_;
}

QCoro::Task<bool> AppModel::waitUntilFrontmost(RunningApplication app) {
  QPointer<AppModel> self(this);
  const Scheduler::TimePoint deadline = platform_.scheduler->now() + flowTimings_.activationTimeout;
  for (;;) {
    const std::optional<RunningApplication> front = platform_.workspace->frontmostApplication();
    if (front && *front == app) co_return true;
    if (platform_.scheduler->now() >= deadline) co_return false;
    co_await platform_.scheduler->sleep(flowTimings_.activationPoll, this);
    if (!self) co_return false;
  }
}

// Returns at once when no modifier key is held and no earlier insertion is still waiting.
// Otherwise looks again every poll on the scheduler, never sleeping on the main thread, until
// the keys are up and the earlier insertions have gone, or the time-out has passed (then the
// paths that post keys refuse, and the others still run).
QCoro::Task<> AppModel::waitForModifierRelease() {
  const std::shared_ptr<KeyEventPoster> poster = platform_.keyEventPoster;
  const quint64 ticket = nextReleaseTicket_++;
  releaseQueue_.append(ticket);
  QPointer<AppModel> self(this);
  const Scheduler::TimePoint began = platform_.scheduler->now();
  const Scheduler::TimePoint deadline = began + flowTimings_.modifierReleaseTimeout;
  bool waited = false;
  bool held = false;
  for (;;) {
    held = poster && poster->modifiersHeld();
    if (!held && releaseQueue_.constFirst() == ticket) break;
    if (platform_.scheduler->now() >= deadline) break;
    if (!waited) qCInfo(lcInsert, "insertion waits for the modifier keys to be released");
    waited = true;
    co_await platform_.scheduler->sleep(flowTimings_.modifierReleasePoll, this);
    if (!self) co_return;
  }
  releaseQueue_.removeOne(ticket);
  if (!waited) co_return;
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(platform_.scheduler->now() - began).count();
  if (held)
    qCInfo(lcInsert, "a modifier key is still held after %lld ms; inserting anyway", ms);
  else
    qCInfo(lcInsert, "modifier keys released after %lld ms", ms);
}

QCoro::Task<> AppModel::insertText(QString text, std::optional<RunningApplication> target) {
  if (Text::trimmed(text).isEmpty()) co_return;
  // Logged however the insertion ends, for a benchmark to see where a dictation's time goes.
  struct Timing {
    const Scheduler& scheduler;
    Scheduler::TimePoint began;
    ~Timing() {
      qCDebug(lcTiming, "insertion: %lld ms",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now() - began).count()));
    }
  } timing{*platform_.scheduler, platform_.scheduler->now()};
  {
    // A key posted while the user holds a modifier carries it; the text goes in after the
    // release, and the target is brought up only then.
    QPointer<AppModel> self(this);
    QCoro::Task<> released = waitForModifierRelease();
    co_await released;
    if (!self) co_return;
  }
  // On X11 synthetic keys and the clipboard need no permission: the desktop's accessibility
  // switch bars the accessibility path alone, and typing and paste run as the policy orders.
  const bool trusted = platform_.accessibility && platform_.accessibility->isTrusted();
  if (!trusted) setAccessibilityGranted(false);
  setLastInsertedText(text);
  const bool hasLineFeed = text.contains(QLatin1Char('\n'));
  const std::optional<RunningApplication> app =
      target ? target : (platform_.workspace ? platform_.workspace->frontmostApplication() : std::nullopt);

  if (app && platform_.workspace && *app != platform_.workspace->currentApplication()) {
    const std::optional<RunningApplication> front = platform_.workspace->frontmostApplication();
    if (!front || *front != *app) {
      // The window manager brings the window up later than the request returns; keys or a
      // paste sent before that land in whatever window the user is in now.
      QPointer<AppModel> self(this);
      const bool requested = platform_.workspace->activate(*app);
      bool arrived = false;
      if (requested) {
        QCoro::Task<bool> waiting = waitUntilFrontmost(*app);
        arrived = co_await waiting;
      }
      if (!self) co_return;
      if (!arrived) {
        qCInfo(lcInsert, "insertion target did not come to the front: app=%s",
               qUtf8Printable(FlowSupport::bundleOrNil(app)));
        // No permission is missing here: the window manager did not bring the window up.
        setErrorMessage(
            QStringLiteral("Could not insert text. The window you dictated into did not come to the front."));
        co_return;
      }
    }
  }

  const std::optional<QString> reason = useDirectInsertion_ ? pasteReason(app) : std::nullopt;
  qCInfo(lcInsert, "insertion policy: app=%s preferPaste=%s reason=%s", qUtf8Printable(FlowSupport::bundleOrNil(app)),
         reason ? "yes" : "no", reason ? qUtf8Printable(*reason) : "direct");

  // The user may press a modifier again between its release and the keys posted here (the
  // next hold-to-talk dictation, say): the key paths then refuse, and the text waits for that
  // release too, within the bound that counts from the first wait.
  const Scheduler::TimePoint retryDeadline = timing.began + flowTimings_.modifierReleaseTimeout;
  bool accessibilityBarred = false;
  for (;;) {
    if (reason) {
      if (pasteService().insert(text)) {
        qCInfo(lcInsert, "insertion path: clipboard paste (web/rich text)");
        co_return;
      }
      qCInfo(lcInsert, "clipboard paste declined; falling back to direct insertion");
    }
    // Whether the accessibility path was barred only by the switched-off bus: then that is what
    // the user can change when nothing else got the text in.
    if (useDirectInsertion_) {
      const bool accessibilityPath = !(app && isElectron(*app));
      accessibilityBarred = accessibilityPath && !trusted;
      if (accessibilityPath && trusted && AXInsertService::insert(platform_, text)) {
        qCInfo(lcInsert, "insertion path: accessibility");
        co_return;
      }
      if (!hasLineFeed && TypingService::type(platform_, text)) {
        qCInfo(lcInsert, "insertion path: synthetic typing");
        co_return;
      }
    }
    if (!reason && pasteService().insert(text)) {
      qCInfo(lcInsert, "insertion path: clipboard paste");
      co_return;
    }
    const std::shared_ptr<KeyEventPoster> poster = platform_.keyEventPoster;
    if (!poster || !poster->modifiersHeld() || platform_.scheduler->now() >= retryDeadline) break;
    qCInfo(lcInsert, "a modifier key went down before the text was posted; waiting for its release again");
    QPointer<AppModel> self(this);
    QCoro::Task<> released = waitForModifierRelease();
    co_await released;
    if (!self) co_return;
  }
  if (accessibilityBarred) {
    qCInfo(lcInsert, "insertion failed: typing and paste did not get through, accessibility is off");
    setErrorMessage(QStringLiteral(
        "Text is ready, but accessibility needs to be turned on in your desktop’s settings to insert it into other "
        "apps."));
    co_return;
  }
  setErrorMessage(QStringLiteral("Could not insert text. Check Accessibility permission."));
}

QCoro::Task<> AppModel::insertIntoFrontmostApp(std::optional<RunningApplication> target) {
  const QString text = cleanedText_.isEmpty() ? finalizedText_ + volatileText_ : cleanedText_;
  QCoro::Task<> insertion = insertText(text, std::move(target));
  co_await insertion;
}

void AppModel::pasteAgain() {
  if (lastInsertedText_.isEmpty()) return;
  insertIntoFrontmostApp(platform_.workspace ? platform_.workspace->frontmostApplication() : std::nullopt);
}
