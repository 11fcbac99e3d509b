#include "platform/linux/X11Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/Log.h"

namespace {
constexpr auto handOverTimeout = std::chrono::milliseconds(2000);
// Qt's in-process image form; the image itself is also offered under its image/* types.
const QString qtImageType = QStringLiteral("application/x-qt-image");
const QString concealedMarker = QStringLiteral("org.nspasteboard.ConcealedType");

QClipboard* clipboard() { return QGuiApplication::clipboard(); }
}  // namespace

X11Pasteboard::X11Pasteboard(QObject* parent) : QObject(parent) {
  connect(clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
    if (mode == QClipboard::Clipboard) changeCount_.fetch_add(1, std::memory_order_acq_rel);
  });
}

bool X11Pasteboard::onMainThread(const std::function<void()>& fn) {
  if (QThread::currentThread() == thread()) {
    fn();
    return true;
  }
  struct HandOver {
    std::mutex mutex;
    std::condition_variable done;
    enum { waiting, running, finished, abandoned } state = waiting;
  };
  auto handOver = std::make_shared<HandOver>();
  QMetaObject::invokeMethod(
      this,
      [handOver, fn] {
        {
          std::lock_guard lock(handOver->mutex);
          if (handOver->state == HandOver::abandoned) return;
          handOver->state = HandOver::running;
        }
        fn();
        std::lock_guard lock(handOver->mutex);
        handOver->state = HandOver::finished;
        handOver->done.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(handOver->mutex);
  if (handOver->done.wait_for(lock, handOverTimeout, [&] { return handOver->state == HandOver::finished; })) return true;
  if (handOver->state == HandOver::waiting) {
    handOver->state = HandOver::abandoned;
    qCWarning(lcPlatform, "clipboard: the main thread did not answer in time");
    return false;
  }
  // Started already: it is short, let it finish.
  handOver->done.wait(lock, [&] { return handOver->state == HandOver::finished; });
  return true;
}

std::optional<QList<PasteboardItem>> X11Pasteboard::items() {
  QList<PasteboardItem> result;
  const bool read = onMainThread([&] {
    const QMimeData* data = clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) return;
    PasteboardItem item;
    for (const QString& type : data->formats()) {
      if (type == qtImageType) continue;
      // Read now: once we write, the previous owner no longer serves it.
      item.formats.append({type, data->data(type)});
    }
    if (!item.formats.isEmpty()) result.append(item);
  });
  if (!read) return std::nullopt;
  return result;
}

std::optional<QString> X11Pasteboard::string() {
  std::optional<QString> result;
  onMainThread([&] {
    const QMimeData* data = clipboard()->mimeData(QClipboard::Clipboard);
    if (data && data->hasText()) result = data->text();
  });
  return result;
}

void X11Pasteboard::clearContents() {
  onMainThread([] { clipboard()->setMimeData(new QMimeData, QClipboard::Clipboard); });
}

bool X11Pasteboard::writeItems(const QList<PasteboardItem>& items) {
  if (items.isEmpty()) return false;
  return onMainThread([&] {
    auto* data = new QMimeData;
    // X11 holds one content: later items add only the types the first did not have.
    for (const PasteboardItem& item : items) {
      for (const auto& [type, bytes] : item.formats) {
        if (data->hasFormat(type)) continue;
        data->setData(type, bytes);
        if (type == concealedMarker && !data->hasFormat(passwordManagerHintType()))
          data->setData(passwordManagerHintType(), QByteArrayLiteral("secret"));
      }
    }
    clipboard()->setMimeData(data, QClipboard::Clipboard);
  });
}
