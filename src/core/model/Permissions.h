#pragma once
// Microphone access. Linux has no per-application microphone permission: access is granted
// when the sound server has a default input source and a record stream on it opens.
#include <memory>

#include <qcoro/qcorotask.h>

class AudioInput;

namespace Permissions {
// Whether recording can start now. The probe opens and closes a record stream on the global
// thread pool, never on the caller's thread; the await resumes on the caller's thread. It
// touches no model state.
QCoro::Task<bool> requestMicrophone(std::shared_ptr<AudioInput> audioInput);
}  // namespace Permissions
