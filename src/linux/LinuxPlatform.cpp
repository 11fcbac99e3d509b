#include "linux/LinuxPlatform.h"

#include <QDir>

#include "core/platform/JsonUserDefaults.h"
#include "core/platform/LanguageModel.h"
#include "core/platform/Paths.h"
#include "core/platform/Scheduler.h"
#include "linux/AtspiAccessibility.h"
#include "linux/LibsecretStore.h"
#include "linux/PasswdSystemAccount.h"
#include "linux/PocketSphinxRecognizer.h"
#include "linux/PulseAudioInput.h"
#include "linux/X11KeyEventTap.h"
#include "linux/X11KeyboardLayout.h"
#include "linux/X11Pasteboard.h"
#include "linux/X11Workspace.h"
#include "linux/XTestKeyEventPoster.h"

Platform makeLinuxPlatform() {
  Platform platform;
  platform.paths = Paths::standard();
  platform.scheduler = std::make_shared<QtScheduler>();
  platform.defaults = std::make_shared<JsonUserDefaults>(platform.paths.preferencesFile);
  auto workspace = std::make_shared<X11Workspace>();
  platform.workspace = workspace;
  // The accessibility search starts in the application of the desktop's active window.
  platform.accessibility = std::make_shared<AtspiAccessibility>([workspace]() -> std::optional<qint64> {
    if (auto front = workspace->frontmostApplication()) return front->pid;
    return std::nullopt;
  });
  platform.pasteboard = std::make_shared<X11Pasteboard>();
  platform.keyEventPoster = std::make_shared<XTestKeyEventPoster>();
  platform.keyEventTap = std::make_shared<X11KeyEventTap>();
  platform.keyboardLayout = std::make_shared<X11KeyboardLayout>();
  platform.secretStore = std::make_shared<LibsecretStore>();
  platform.systemAccount = std::make_shared<PasswdSystemAccount>();
  platform.languageModel = std::make_shared<UnavailableLanguageModel>();
  platform.audioInput = std::make_shared<PulseAudioInput>();
  platform.speechRecognizer = std::make_shared<PocketSphinxRecognizer>(
      QString(), QDir(platform.paths.applicationSupport).filePath(QStringLiteral("speech-state")));
  return platform;
}
