#pragma once
// The first run of the app inside the test process: the platform bundle main.cpp builds,
// over a fresh profile whose XDG folders all lie below one throw-away directory, with the
// onboarding flow in its settings window.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/platform/Platform.h"
#include "linux/X11Compositor.h"
#include "shell/LorvaneApp.h"
#include "shell/UpdateWindow.h"
#include "ui/onboarding/OnboardingShortcutStep.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/overlay/HUDController.h"

namespace FirstRunApp {

// Runs the test object, made after the application, with the fresh profile set before Qt reads
// the XDG variables; `profile`, when given, points at the profile's folder meanwhile.
// `mainSource` is the test's __FILE__, as QTEST_SET_MAIN_SOURCE_PATH would pass it.
template <class Test>
int runWithFreshProfile(int argc, char** argv, const char* mainSource, QTemporaryDir** profile = nullptr) {
  QTemporaryDir root;
  if (!root.isValid()) return 2;
  if (profile) *profile = &root;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const QString folder = root.filePath(QString::fromLatin1(name).toLower());
    QDir().mkpath(folder);
    qputenv(name, folder.toLocal8Bit());
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lorvane"));
  QApplication::setOrganizationDomain(QStringLiteral("tembric.dev"));
  Test test;
#ifdef QT_TESTCASE_BUILDDIR
  QTest::setMainSourcePath(mainSource, QT_TESTCASE_BUILDDIR);
#else
  QTest::setMainSourcePath(mainSource);
#endif
  return QTest::qExec(&test, argc, argv);
}

// The app over `platform` (makeLinuxPlatform()) as main.cpp launches it, without an update
// feed and with quitting left to the test; `hud`, when given, gets its overlay.
inline std::unique_ptr<LorvaneApp> launchApp(Platform platform, HUDController** hud = nullptr) {
  platform.updater = std::make_shared<NoFeedUpdater>(QStringLiteral("1.0"));
  LorvaneAppOptions options;
  auto overlay = std::make_unique<HUDController>(*platform.scheduler, &x11CompositorActive);
  if (hud) *hud = overlay.get();
  options.hud = std::move(overlay);
  options.quit = [] {};
  auto app = std::make_unique<LorvaneApp>(std::move(platform), std::move(options));
  app->launch();
  return app;
}

// The key step's line that tells how trying the shortcut went; empty when there is none.
inline QString shortcutStatus(OnboardingView* view) {
  OnboardingShortcutStep* step = view ? view->shortcutStep() : nullptr;
  auto* label = step ? step->findChild<QLabel*>(QStringLiteral("testStatus")) : nullptr;
  return label ? label->text() : QString();
}

}  // namespace FirstRunApp
