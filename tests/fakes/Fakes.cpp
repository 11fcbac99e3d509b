// The fakes are header-only; this file gives the library a translation unit.
#include "fakes/MemoryUserDefaults.h"
#include "fakes/FakeAudioInput.h"
#include "fakes/FakeSpeechRecognizer.h"
