// The fakes are header-only; this file gives the library a translation unit.
#include "fakes/MemoryUserDefaults.h"
#include "fakes/MemorySecretStore.h"
#include "fakes/FakeLanguageModel.h"
#include "fakes/FixedSystemAccount.h"
