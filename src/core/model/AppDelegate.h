#pragma once
// What the app does once it has launched, and what closing its last window does.
#include <functional>

class UserDefaults;

class AppDelegate {
 public:
  // `activate` brings the app's windows to the front.
  explicit AppDelegate(std::function<void()> activate);

  // Brings the app to the front unless the stored "onboardingCompleted" reads as the Boolean
  // true: on a first run the onboarding window must come forward. Read from the store itself,
  // not the model, so that only a true Boolean counts.
  void applicationDidFinishLaunching(const UserDefaults& defaults);

  // The app lives in the tray: closing its last window never quits it.
  static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

 private:
  std::function<void()> activate_;
};
