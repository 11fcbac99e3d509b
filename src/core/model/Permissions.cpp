#include "core/model/Permissions.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "core/platform/AudioInput.h"

namespace Permissions {

QCoro::Task<bool> requestMicrophone(std::shared_ptr<AudioInput> audioInput) {
  if (!audioInput) co_return false;
  // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice, which
  // would drop the input's reference twice.
  const auto probe = [audioInput] { return audioInput->canOpenInput(); };
  QFuture<bool> opened = QtConcurrent::run(probe);
  const bool granted = co_await opened;
  co_return granted;
}

}  // namespace Permissions
