#pragma once
// One AppModel over the in-memory platform: preferences, keyring, key tap, keyboard layout,
// accessibility, workspace, microphone and recogniser are fakes, files live below a temporary folder, and
// time is a virtual scheduler. The fakes outlive every model built on them, so a test can
// build a second model over the same state ("the next launch").
#include <QTemporaryDir>

#include <memory>

#include "core/model/AppModel.h"
#include "core/platform/KeyEvents.h"
#include "core/platform/Paths.h"
#include "core/platform/Platform.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeAudioInput.h"
#include "fakes/FakeHUDPresenter.h"
#include "fakes/FakeKeyEventPoster.h"
#include "fakes/FakeKeyEventTap.h"
#include "fakes/FakeKeyboardLayout.h"
#include "fakes/FakeLanguageModel.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeSpeechRecognizer.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/FixedSystemAccount.h"
#include "fakes/MemorySecretStore.h"
#include "fakes/MemoryUserDefaults.h"
#include "fakes/VirtualScheduler.h"
#include "support/Bindings.h"

struct ModelFixture {
  ModelFixture() {
    // As on Linux: no on-device language model unless a test says otherwise.
    languageModel->state = LanguageModel::Availability::deviceNotEligible;
  }

  QTemporaryDir folder;
  std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
  std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
  std::shared_ptr<FakeKeyEventTap> keyEventTap = std::make_shared<FakeKeyEventTap>();
  std::shared_ptr<FakeKeyEventPoster> keyEventPoster = std::make_shared<FakeKeyEventPoster>();
  std::shared_ptr<FakeKeyboardLayout> keyboardLayout = std::make_shared<FakeKeyboardLayout>();
  std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
  std::shared_ptr<FakeAudioInput> audioInput = std::make_shared<FakeAudioInput>();
  std::shared_ptr<FakeSpeechRecognizer> speechRecognizer = std::make_shared<FakeSpeechRecognizer>();
  std::shared_ptr<FakeLanguageModel> languageModel = std::make_shared<FakeLanguageModel>();
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<FixedSystemAccount> account = std::make_shared<FixedSystemAccount>(QStringLiteral("Ada Lovelace"));

  // Owned by the current model; valid while it lives.
  FakeHUDPresenter* hud = nullptr;
  std::unique_ptr<AppModel> model;

  Platform platform() const {
    Platform p;
    p.paths = Paths::under(folder.path());
    p.scheduler = scheduler;
    p.defaults = defaults;
    p.workspace = workspace;
    p.pasteboard = pasteboard;
    p.keyEventTap = keyEventTap;
    p.keyEventPoster = keyEventPoster;
    p.keyboardLayout = keyboardLayout;
    p.accessibility = accessibility;
    p.audioInput = audioInput;
    p.speechRecognizer = speechRecognizer;
    p.languageModel = languageModel;
    p.secretStore = secrets;
    p.systemAccount = account;
    return p;
  }

  // Stores hold-to-talk on the right Option key (right Alt), a key X11 reports, as a profile
  // that chose it holds it; the next build() reads it. The default configuration needs Fn.
  void storeReportableShortcut() {
    defaults->setData(QStringLiteral("shortcutConfiguration"), Bindings::rightOptionHold().toJsonData());
  }

  // A new model over the fixture's state; an earlier one is destroyed first, as a quit would.
  AppModel& build() {
    model.reset();
    auto presenter = std::make_unique<FakeHUDPresenter>();
    hud = presenter.get();
    model = std::make_unique<AppModel>(platform(), std::move(presenter));
    return *model;
  }
};
