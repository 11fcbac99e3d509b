#pragma once
// Every platform service the app uses, built once in main() (or by a test) and handed
// to the model and services. Nothing reaches the platform any other way.
#include <memory>

#include "core/platform/Paths.h"

class UserDefaults;
class Workspace;
class Pasteboard;
class KeyEventTap;
class KeyEventPoster;
class KeyboardLayout;
class Accessibility;
class AudioInput;
class SpeechRecognizer;
class LanguageModel;
class SecretStore;
class SystemAccount;
class Updater;
class Scheduler;

struct Platform {
  Paths paths;
  // The clock and the main queue: QtScheduler in the app, a virtual one in tests.
  std::shared_ptr<Scheduler> scheduler;
  std::shared_ptr<UserDefaults> defaults;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<Pasteboard> pasteboard;
  std::shared_ptr<KeyEventTap> keyEventTap;
  std::shared_ptr<KeyEventPoster> keyEventPoster;
  // What the layout in use types with; none where it cannot be asked.
  std::shared_ptr<KeyboardLayout> keyboardLayout;
  std::shared_ptr<Accessibility> accessibility;
  std::shared_ptr<AudioInput> audioInput;
  std::shared_ptr<SpeechRecognizer> speechRecognizer;
  std::shared_ptr<LanguageModel> languageModel;
  std::shared_ptr<SecretStore> secretStore;
  std::shared_ptr<SystemAccount> systemAccount;
  std::shared_ptr<Updater> updater;
};
