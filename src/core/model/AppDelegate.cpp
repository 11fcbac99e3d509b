#include "core/model/AppDelegate.h"

#include "core/platform/UserDefaults.h"

AppDelegate::AppDelegate(std::function<void()> activate) : activate_(std::move(activate)) {}

void AppDelegate::applicationDidFinishLaunching(const UserDefaults& defaults) {
  if (defaults.boolValue(QStringLiteral("onboardingCompleted")) == true) return;
  if (activate_) activate_();
}
