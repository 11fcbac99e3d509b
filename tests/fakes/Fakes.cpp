// The fakes are header-only; this file gives the library a translation unit.
#include "fakes/MemoryUserDefaults.h"
#include "fakes/MemorySecretStore.h"
#include "fakes/FakeLanguageModel.h"
#include "fakes/FixedSystemAccount.h"
#include "fakes/FakeAudioInput.h"
#include "fakes/FakeSpeechRecognizer.h"
