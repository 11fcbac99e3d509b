#include "app/Permissions.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "platform/AudioInput.h"

namespace Permissions {

QCoro::Task<bool> requestMicrophone(std::shared_ptr<AudioInput> audioInput) {
  if (!audioInput) co_return false;
  co_return co_await QtConcurrent::run([audioInput] { return audioInput->canOpenInput(); });
}

}  // namespace Permissions
