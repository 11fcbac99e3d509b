#pragma once
// The platform bundle of the app on a Linux desktop: every service backed by the desktop's
// own facilities (X11, AT-SPI, PulseAudio, PocketSphinx, the Secret Service, passwd).
#include "core/platform/Platform.h"
// What main() asks of the X11 session besides the bundle.
#include "linux/X11Compositor.h"
#include "linux/X11DisplayCheck.h"

// Builds the whole bundle; call once the QApplication exists and has its name, since the
// paths and the clipboard depend on both.
Platform makeLinuxPlatform();
