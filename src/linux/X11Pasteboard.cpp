#include "linux/X11Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "core/platform/Log.h"
#include "linux/XcbQueries.h"

// X11 headers last: they define macros (Bool, Status) that Qt headers must not see.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

namespace {
constexpr auto handOverTimeout = std::chrono::milliseconds(2000);
// QClipboard may never signal a change it judges stale; a read then goes ahead after this.
constexpr auto catchUpTimeout = std::chrono::milliseconds(1000);
// Qt's in-process image form; the image itself is also offered under its image/* types.
const QString qtImageType = QStringLiteral("application/x-qt-image");
const QString concealedMarker = QStringLiteral("org.nspasteboard.ConcealedType");

QClipboard* clipboard() { return QGuiApplication::clipboard(); }
}  // namespace

// Counts every change of the CLIPBOARD owner made by another client. Owner windows of Qt's
// own connection are ours: those writes were counted when made.
class X11Pasteboard::OwnerWatch {
 public:
  explicit OwnerWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {
    xcb_connection_t* qtConnection = XcbQueries::qtXcbConnection();
    if (!qtConnection) return;
    const xcb_setup_t* setup = xcb_get_setup(qtConnection);
    if (!setup) return;
    ourBase_ = setup->resource_id_base;
    ourMask_ = setup->resource_id_mask;

    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    int errorBase = 0;
    if (!XFixesQueryExtension(display_, &eventBase_, &errorBase) || pipe2(wake_, O_CLOEXEC) != 0) {
      XCloseDisplay(display_);
      display_ = nullptr;
      return;
    }
    XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), XInternAtom(display_, "CLIPBOARD", False),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XSync(display_, False);  // selected before the constructor returns: no change is missed after it
    thread_ = std::thread([this] { run(); });
  }

  ~OwnerWatch() {
    if (thread_.joinable()) {
      (void)!::write(wake_[1], "x", 1);
      thread_.join();
    }
    if (wake_[0] >= 0) ::close(wake_[0]);
    if (wake_[1] >= 0) ::close(wake_[1]);
    if (display_) XCloseDisplay(display_);
  }

  OwnerWatch(const OwnerWatch&) = delete;
  OwnerWatch& operator=(const OwnerWatch&) = delete;

  bool started() const { return thread_.joinable(); }

 private:
  bool isOurs(Window owner) const { return owner != None && (owner & ~Window(ourMask_)) == ourBase_; }

  void run() {
    const int fd = ConnectionNumber(display_);
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != eventBase_ + XFixesSelectionNotify) continue;
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (!isOurs(notify.owner)) onChange_();
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
    }
  }

  std::function<void()> onChange_;
  Display* display_ = nullptr;
  int eventBase_ = 0;
  int wake_[2] = {-1, -1};
  unsigned long ourBase_ = 0;
  unsigned long ourMask_ = 0;
  std::thread thread_;
};

X11Pasteboard::X11Pasteboard(QObject* parent) : QObject(parent) {
  auto watch = std::make_unique<OwnerWatch>([this] {
    serverChanges_.fetch_add(1, std::memory_order_acq_rel);
    changeCount_.fetch_add(1, std::memory_order_acq_rel);
  });
  if (watch->started())
    watch_ = std::move(watch);
  else
    qCInfo(lcPlatform, "clipboard: no XFixes; changes are seen when the main thread is free");
  connect(clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard) return;
    if (!watch_) {
      changeCount_.fetch_add(1, std::memory_order_acq_rel);
    } else if (!writing_) {
      qtChanges_.fetch_add(1, std::memory_order_acq_rel);
    }
  });
}

X11Pasteboard::~X11Pasteboard() = default;

void X11Pasteboard::setContent(QMimeData* data) {
  writing_ = true;
  clipboard()->setMimeData(data, QClipboard::Clipboard);
  writing_ = false;
  if (watch_) changeCount_.fetch_add(1, std::memory_order_acq_rel);
}

void X11Pasteboard::awaitQtCaughtUp() {
  if (!watch_ || QThread::currentThread() == thread()) return;
  const auto deadline = std::chrono::steady_clock::now() + catchUpTimeout;
  while (qtChanges_.load(std::memory_order_acquire) < serverChanges_.load(std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // A change QClipboard let pass: count it as seen, or every later read would wait too.
      qtChanges_.store(serverChanges_.load(std::memory_order_acquire), std::memory_order_release);
      qCDebug(lcPlatform, "clipboard: QClipboard did not report a change of owner");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
  if (handOver->done.wait_for(lock, handOverTimeout, [&] { return handOver->state == HandOver::finished; }))
    return true;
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
  awaitQtCaughtUp();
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
  awaitQtCaughtUp();
  std::optional<QString> result;
  onMainThread([&] {
    const QMimeData* data = clipboard()->mimeData(QClipboard::Clipboard);
    if (data && data->hasText()) result = data->text();
  });
  return result;
}

void X11Pasteboard::clearContents() {
  onMainThread([this] { setContent(new QMimeData); });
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
    setContent(data);
  });
}
