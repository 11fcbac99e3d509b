// The permission state, the shortcut configuration reaching the running tap, and relaunch.
#include <QCoreApplication>
#include <QPointer>

#include "core/model/AppModel.h"
#include "core/platform/Accessibility.h"
#include "core/platform/AudioInput.h"
#include "core/platform/Log.h"
#include "core/shortcuts/ShortcutBackend.h"

namespace {
const char* flag(bool value) { return value ? "true" : "false"; }
}  // namespace

void AppModel::refreshPermissions() {
  // The tap's failure handler calls back in here: one outer call makes one attempt.
  if (isRefreshingPermissions_) return;
  setIsRefreshingPermissions(true);

  // Whether a default input source exists; nothing is opened and the user is never asked.
  setMicrophoneGranted(platform_.audioInput && platform_.audioInput->inputFormat().isUsable());
  setAccessibilityGranted(platform_.accessibility && platform_.accessibility->isTrusted());
  if (!shortcutConfiguration_.isDisabled()) shortcuts_->ensureTap();

  const bool trustedNow = platform_.accessibility && platform_.accessibility->isTrusted();
  qCInfo(lcPermissions).noquote() << QStringLiteral("perms mic=%1 ax=%2 tap=%3 bindings=%4 axTrustedRaw=trusted=%5")
                                         .arg(QLatin1String(flag(microphoneGranted_)),
                                              QLatin1String(flag(accessibilityGranted_)),
                                              QLatin1String(flag(shortcuts_->isTapActive())),
                                              shortcutConfiguration_.summary(), QLatin1String(flag(trustedNow)));
  setIsRefreshingPermissions(false);
}

void AppModel::applyActivation() {
  const ShortcutConfiguration configuration = shortcutConfiguration_;
  shortcuts_->update(configuration);
  if (!configuration.isDisabled()) shortcuts_->ensureTap();
}

void AppModel::relaunch() {
  // The tap's key grabs would keep the new instance from grabbing the same keys.
  shortcuts_->stopTap();
  if (platform_.workspace && platform_.workspace->launchNewInstance()) {
    // Quit from the main queue, after the current event, as a normal termination.
    QPointer<AppModel> self(this);
    platform_.scheduler->post(this, [self] {
      if (!self) return;
      if (self->quitHook_)
        self->quitHook_();
      else
        QCoreApplication::quit();
    });
    return;
  }
  // Quitting now would leave the user with no app at all: this one keeps running, with its
  // shortcuts back.
  qCWarning(lcPermissions) << "relaunch: the new instance did not start; this one keeps running";
  if (!shortcutConfiguration_.isDisabled()) shortcuts_->ensureTap();
  setErrorMessage(QStringLiteral("Could not relaunch Lorvane. Quit it and open it again."));
}
