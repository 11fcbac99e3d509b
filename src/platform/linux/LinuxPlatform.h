#pragma once
// The platform bundle of the app on a Linux desktop: every service backed by the desktop's
// own facilities (X11, AT-SPI, PulseAudio, PocketSphinx, the Secret Service, passwd).
#include "platform/Platform.h"

// Builds the whole bundle; call once the QApplication exists and has its name, since the
// paths and the clipboard depend on both.
Platform makeLinuxPlatform();
