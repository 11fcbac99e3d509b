#include "linux/X11ErrorTrap.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

// Xlib last: its macros (None, Bool, Status) would clash with Qt's headers.
#include <X11/Xlib.h>

namespace X11ErrorTrap {

struct Entry {
  _XDisplay* display = nullptr;
  QString owner;
  const QLoggingCategory* category = nullptr;
  Errors errors = Errors::unexpected;
  std::atomic<quint64> count{0};
};

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<Display*, std::shared_ptr<Entry>> entries;  // guarded by mutex
  XErrorHandler previous = nullptr;                              // set once, before any error is routed
};

// Never destroyed: an error may come in while the process ends.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

int onXError(Display* display, XErrorEvent* event) {
  Registry& r = registry();
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(r.mutex);
    if (const auto it = r.entries.find(display); it != r.entries.end()) entry = it->second;
  }
  if (!entry) return r.previous ? r.previous(display, event) : 0;
  entry->count.fetch_add(1, std::memory_order_acq_rel);
  // The handler runs inside Xlib with this display reserved for it: nothing here may make a
  // request on it (XGetErrorText reads Xlib's own tables only).
  char text[128] = {};
  XGetErrorText(display, event->error_code, text, sizeof text - 1);
  const QString line = QStringLiteral("X error %1 (%2) on request %3.%4, resource 0x%5, on the connection of the %6")
                           .arg(event->error_code)
                           .arg(QString::fromLocal8Bit(text))
                           .arg(event->request_code)
                           .arg(event->minor_code)
                           .arg(quint64(event->resourceid), 0, 16)
                           .arg(entry->owner);
  if (entry->errors == Errors::expected) {
    qCDebug(*entry->category).noquote() << line;
  } else {
    qCWarning(*entry->category).noquote() << line;
  }
  return 0;
}

void install() {
  static std::once_flag once;
  std::call_once(once, [] { registry().previous = XSetErrorHandler(onXError); });
}

}  // namespace

Registration::Registration(_XDisplay* display, QString owner, const QLoggingCategory& category, Errors errors) {
  if (!display) return;
  install();
  entry_ = std::make_shared<Entry>();
  entry_->display = display;
  entry_->owner = std::move(owner);
  entry_->category = &category;
  entry_->errors = errors;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // A closed display's address can be handed out again before its old registration ended:
  // the newer connection owns it.
  r.entries[display] = entry_;
}

Registration::~Registration() { reset(); }

Registration::Registration(Registration&& other) noexcept : entry_(std::move(other.entry_)) {}

Registration& Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    reset();
    entry_ = std::move(other.entry_);
  }
  return *this;
}

void Registration::reset() {
  if (!entry_) return;
  Registry& r = registry();
  {
    std::lock_guard lock(r.mutex);
    const auto it = r.entries.find(entry_->display);
    if (it != r.entries.end() && it->second == entry_) r.entries.erase(it);
  }
  entry_.reset();
}

quint64 Registration::errors() const { return entry_ ? entry_->count.load(std::memory_order_acquire) : 0; }

OwnedDisplay::OwnedDisplay(const QByteArray& name, QString owner, const QLoggingCategory& category, Errors errors)
    : OwnedDisplay(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()), std::move(owner), category, errors) {}

OwnedDisplay::OwnedDisplay(_XDisplay* display, QString owner, const QLoggingCategory& category, Errors errors)
    : display_(display) {
  if (display_) registration_ = Registration(display_, std::move(owner), category, errors);
}

OwnedDisplay::~OwnedDisplay() { reset(); }

OwnedDisplay::OwnedDisplay(OwnedDisplay&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)), registration_(std::move(other.registration_)) {}

OwnedDisplay& OwnedDisplay::operator=(OwnedDisplay&& other) noexcept {
  if (this != &other) {
    reset();
    display_ = std::exchange(other.display_, nullptr);
    registration_ = std::move(other.registration_);
  }
  return *this;
}

void OwnedDisplay::reset() {
  if (display_) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
  registration_.reset();
}

std::vector<Connection> connections() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<Connection> list;
  list.reserve(r.entries.size());
  for (const auto& [display, entry] : r.entries)
    list.push_back({display, entry->owner, entry->count.load(std::memory_order_acquire)});
  return list;
}

}  // namespace X11ErrorTrap
