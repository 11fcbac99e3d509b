#include "linux/AtspiAccessibility.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/platform/Log.h"
#include "core/platform/MainQueue.h"
#include "linux/LinuxHandles.h"

namespace {

using LinuxHandles::adopt;
using LinuxHandles::GErrorSlot;
using LinuxHandles::GObjectPtr;
using LinuxHandles::Owned;

// How long an application may take to answer one request before the request fails, set
// here so that it also holds for an application that has just started (the library would
// give those 15 s). The library's usual 0.8 s was measured too short for a busy GTK
// application on a loaded machine: its selection read failed, and a failed read counts as
// "no selection" (the dictation typed over it) or as "the selection changed" (the rewrite
// dropped). The main thread never waits this long: its calls end after mainThreadTimeout.
constexpr int methodTimeoutMs = 2000;
// The main thread (during a dictation's insertion) waits at most this long for one call of
// this interface, which may take several requests; then it has the call's failure and goes on
// (to the paste route). One second is what a user waiting for the text bears without taking
// the app for frozen. While work that a caller gave up on still runs (an application that does
// not answer holds the AT-SPI thread for a request timeout each time it is asked), further
// calls fail at once instead of queueing behind it and waiting out a second each.
constexpr auto mainThreadTimeout = std::chrono::milliseconds(1000);
// A worker thread (reading the selection at the start of an edit, checking it before the
// rewrite replaces it) freezes nothing while it waits, and giving up there costs the user's
// text: the dictation would be typed over the selection. The first question to an
// application makes libatspi set up its view of that application, which on a loaded machine
// was measured at well over a second; a worker waits for two requests' timeouts instead.
constexpr auto workerTimeout = std::chrono::milliseconds(2 * methodTimeoutMs + 500);
// The subtree search of the selection capture examines fewer elements than this in all, so
// reading more children of one element than this could never change its outcome; a list
// with thousands of rows would otherwise cost thousands of round trips.
constexpr int childrenRead = 500;
// Bounds of the search for the focused element inside a window.
constexpr int focusSearchDepth = 64;
constexpr int focusSearchElements = 5000;

const QString busService = QStringLiteral("org.a11y.Bus");
const QString busPath = QStringLiteral("/org/a11y/bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The one thread that talks to libatspi, for the life of the process: the library keeps
// process-wide state (its connection, caches, main context) that must never be used from
// two threads at once.
class AtspiThread {
 public:
  static AtspiThread& instance() {
    static AtspiThread* thread = new AtspiThread;  // lives until the process ends
    return *thread;
  }

  bool isAvailable() const { return available_; }
  bool onThread() const { return std::this_thread::get_id() == id_; }

  // Runs fn on the AT-SPI thread and returns its result; fallback when the thread is not
  // available, gave no answer within the caller's timeout (mainThreadTimeout or
  // workerTimeout), or is still busy with work a caller gave up on.
  template <typename T>
  T call(std::function<T()> fn, T fallback = T()) {
    if (!available_) return fallback;
    if (onThread()) return fn();
    if (abandoned_.load(std::memory_order_acquire) > 0) {
      qCDebug(lcPlatform) << "accessibility: an application has not answered yet; not asking again meanwhile";
      return fallback;
    }
    struct Shared {
      std::mutex mutex;
      bool abandoned = false;  // guarded by mutex
      std::promise<T> promise;
    };
    auto shared = std::make_shared<Shared>();
    std::future<T> future = shared->promise.get_future();
    post([this, fn = std::move(fn), shared] {
      shared->promise.set_value(fn());
      std::lock_guard lock(shared->mutex);
      if (shared->abandoned) abandoned_.fetch_sub(1, std::memory_order_acq_rel);
    });
    const std::chrono::milliseconds timeout = MainQueue::isMainThread() ? mainThreadTimeout : workerTimeout;
    if (future.wait_for(timeout) == std::future_status::ready) return future.get();
    {
      std::lock_guard lock(shared->mutex);
      if (future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return future.get();
      shared->abandoned = true;
      abandoned_.fetch_add(1, std::memory_order_acq_rel);
    }
    qCInfo(lcPlatform) << "accessibility: no answer within" << timeout.count() << "ms; the call failed";
    return fallback;
  }

  // Queues fn on the AT-SPI thread without waiting.
  void post(std::function<void()> fn) {
    auto* task = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

 private:
  AtspiThread() {
    context_ = g_main_context_new();
    std::promise<bool> started;
    std::future<bool> ready = started.get_future();
    std::thread thread([this, &started] {
      g_main_context_push_thread_default(context_);
      atspi_set_timeout(methodTimeoutMs, -1);
      const int status = atspi_init();
      // The library attaches its bus to the default context (the Qt main thread's) while it
      // initialises; move it to ours before anything else can be dispatched there.
      if (status == 0 || status == 1) atspi_set_main_context(context_);
      started.set_value(status == 0 || status == 1);
      GMainLoop* loop = g_main_loop_new(context_, FALSE);
      g_main_loop_run(loop);
    });
    id_ = thread.get_id();
    thread.detach();
    available_ = ready.get();
    if (!available_) qCWarning(lcPlatform) << "accessibility: the AT-SPI bus could not be reached";
  }

  GMainContext* context_ = nullptr;
  std::thread::id id_;
  bool available_ = false;
  std::atomic<int> abandoned_{0};  // calls given up on whose work has not run to its end
};

// ---- helpers that run on the AT-SPI thread -------------------------------------------

// Takes over a string the library handed out.
QString fromUtf8(gchar* text) {
  const Owned<gchar, g_free> owned(text);
  return QString::fromUtf8(text ? text : "");
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
  const GObjectPtr<AtspiStateSet> states = adopt(atspi_accessible_get_state_set(object));
  return states && atspi_state_set_contains(states.get(), state);
}

std::optional<AtspiRole> roleOf(AtspiAccessible* object) {
  GErrorSlot error;
  const AtspiRole role = atspi_accessible_get_role(object, error.out());
  if (error || role == ATSPI_ROLE_INVALID) return std::nullopt;
  return role;
}

qint64 processOf(AtspiAccessible* object) {
  GErrorSlot error;
  const guint pid = atspi_accessible_get_process_id(object, error.out());
  return error ? 0 : qint64(pid);
}

bool usesUtf16Offsets(AtspiAccessible* object) {
  GErrorSlot error;
  return fromUtf8(atspi_accessible_get_toolkit_name(object, error.out()))
             .compare(QLatin1String("qt"), Qt::CaseInsensitive) == 0;
}

// The other platform's role names, which the insertion and selection code speaks.
std::pair<QString, QString> mappedRole(AtspiRole role, bool multiLine) {
  const QString none;
  switch (role) {
    case ATSPI_ROLE_PASSWORD_TEXT: return {QStringLiteral("AXTextField"), QStringLiteral("AXSecureTextField")};
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_EDITBAR:
    case ATSPI_ROLE_TERMINAL: return {multiLine ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField"), none};
    case ATSPI_ROLE_SPIN_BUTTON: return {QStringLiteral("AXIncrementor"), none};
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_EMAIL: return {QStringLiteral("AXWebArea"), none};
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION: return {QStringLiteral("AXTextArea"), QStringLiteral("AXDocument")};
    case ATSPI_ROLE_APPLICATION: return {QStringLiteral("AXApplication"), none};
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW: return {QStringLiteral("AXWindow"), QStringLiteral("AXStandardWindow")};
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER: return {QStringLiteral("AXWindow"), QStringLiteral("AXDialog")};
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU: return {QStringLiteral("AXButton"), none};
    case ATSPI_ROLE_CHECK_BOX: return {QStringLiteral("AXCheckBox"), none};
    case ATSPI_ROLE_RADIO_BUTTON: return {QStringLiteral("AXRadioButton"), none};
    case ATSPI_ROLE_COMBO_BOX: return {QStringLiteral("AXComboBox"), none};
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_ACCELERATOR_LABEL: return {QStringLiteral("AXStaticText"), none};
    case ATSPI_ROLE_HEADING: return {QStringLiteral("AXHeading"), none};
    case ATSPI_ROLE_LINK: return {QStringLiteral("AXLink"), none};
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON: return {QStringLiteral("AXImage"), none};
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX: return {QStringLiteral("AXList"), none};
    case ATSPI_ROLE_TABLE: return {QStringLiteral("AXTable"), none};
    case ATSPI_ROLE_TABLE_ROW: return {QStringLiteral("AXRow"), none};
    case ATSPI_ROLE_TABLE_CELL: return {QStringLiteral("AXCell"), none};
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE: return {QStringLiteral("AXOutline"), none};
    case ATSPI_ROLE_MENU_BAR: return {QStringLiteral("AXMenuBar"), none};
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU: return {QStringLiteral("AXMenu"), none};
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM: return {QStringLiteral("AXMenuItem"), none};
    case ATSPI_ROLE_TOOL_BAR: return {QStringLiteral("AXToolbar"), none};
    case ATSPI_ROLE_PAGE_TAB_LIST: return {QStringLiteral("AXTabGroup"), none};
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT: return {QStringLiteral("AXScrollArea"), none};
    case ATSPI_ROLE_SCROLL_BAR: return {QStringLiteral("AXScrollBar"), none};
    case ATSPI_ROLE_SLIDER: return {QStringLiteral("AXSlider"), none};
    case ATSPI_ROLE_PROGRESS_BAR:
    case ATSPI_ROLE_LEVEL_BAR: return {QStringLiteral("AXProgressIndicator"), none};
    case ATSPI_ROLE_SEPARATOR: return {QStringLiteral("AXSplitter"), none};
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_HTML_CONTAINER:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_EMBEDDED: return {QStringLiteral("AXGroup"), none};
    default: return {QStringLiteral("AXUnknown"), none};
  }
}

// The text between two native offsets; none when the application did not answer. (Reading
// a text property of an application that does not answer gives 0 without an error, so a
// whole text is only known once this request has succeeded.)
std::optional<QString> textBetween(AtspiText* text, int start, int end) {
  GErrorSlot error;
  QString chunk = fromUtf8(atspi_text_get_text(text, start, end, error.out()));
  if (error) return std::nullopt;
  return chunk;
}

std::optional<QString> wholeText(AtspiText* text) {
  GErrorSlot error;
  const int count = atspi_text_get_character_count(text, error.out());
  if (error) return std::nullopt;
  return textBetween(text, 0, count);
}

// The first selection in native offsets.
struct Selection {
  bool answered = false;                     // false: the application did not tell
  std::optional<std::pair<int, int>> range;  // none when nothing is selected
};

Selection nativeSelection(AtspiText* text) {
  GErrorSlot error;
  const int count = atspi_text_get_n_selections(text, error.out());
  if (error) return {};
  if (count < 1) return {true, std::nullopt};
  // The library hands over a range even when the call failed: it is ours to free either way.
  const Owned<AtspiRange, g_free> range(atspi_text_get_selection(text, 0, error.out()));
  if (error || !range) return {};
  const std::pair<int, int> result{std::min(range->start_offset, range->end_offset),
                                   std::max(range->start_offset, range->end_offset)};
  if (result.first == result.second) return {true, std::nullopt};
  return {true, result};
}

// Native length of a text: UTF-16 units for Qt, code points elsewhere.
int nativeLength(const QString& text, bool utf16) { return utf16 ? int(text.size()) : int(text.toUcs4().size()); }

// What every element of one application shares: its process and its offset unit.
struct Family {
  qint64 pid = 0;
  bool utf16 = false;
};

Family familyOf(AtspiAccessible* object) { return Family{processOf(object), usesUtf16Offsets(object)}; }

// Runs on the AT-SPI thread.
AccessibleElementPtr wrap(GObjectPtr<AtspiAccessible> object, std::optional<Family> family = std::nullopt);

using Element = GObjectPtr<AtspiAccessible>;

// Depth-first search for the element with the keyboard focus, through showing elements
// only (a hidden subtree holds no focus).
Element findFocused(AtspiAccessible* root, int depth, int& budget) {
  if (depth > focusSearchDepth || budget < 1) return nullptr;
  GErrorSlot error;
  const int count = atspi_accessible_get_child_count(root, error.out());
  if (error) return nullptr;
  for (int i = 0; i < count && budget > 0; ++i) {
    Element child = adopt(atspi_accessible_get_child_at_index(root, i, error.out()));
    if (error || !child) continue;
    --budget;
    const GObjectPtr<AtspiStateSet> states = adopt(atspi_accessible_get_state_set(child.get()));
    const bool focused = states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED);
    const bool showing = states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
    if (focused) return child;
    if (showing) {
      if (Element found = findFocused(child.get(), depth + 1, budget)) return found;
    }
  }
  return nullptr;
}

// The windows of an application, the active one first.
std::vector<Element> windowsOf(AtspiAccessible* application, bool activeOnly) {
  std::vector<Element> active, others;
  GErrorSlot error;
  const int count = atspi_accessible_get_child_count(application, error.out());
  if (error) return {};
  for (int i = 0; i < count; ++i) {
    Element window = adopt(atspi_accessible_get_child_at_index(application, i, error.out()));
    if (error || !window) continue;
    if (hasState(window.get(), ATSPI_STATE_ACTIVE)) {
      active.push_back(std::move(window));
    } else if (!activeOnly) {
      others.push_back(std::move(window));
    }
  }
  for (Element& window : others) active.push_back(std::move(window));
  return active;
}

// Asks the window itself for its focused descendant, in one call, where the toolkit offers
// that (the ATK toolkits do; Qt does not). Answers whether the question was answered.
bool askForFocused(AtspiAccessible* window, Element* found) {
  const GObjectPtr<AtspiCollection> collection = adopt(atspi_accessible_get_collection_iface(window));
  if (!collection) return false;
  const GObjectPtr<AtspiStateSet> states = adopt(atspi_state_set_new(nullptr));
  atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
  const GObjectPtr<AtspiMatchRule> rule =
      adopt(atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
                                 ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
  GErrorSlot error;
  const LinuxHandles::GArrayPtr matches(atspi_collection_get_matches(
      collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, error.out()));
  // Every element of the array is a reference of ours, kept or released here.
  std::vector<Element> elements;
  for (guint i = 0; matches && i < matches->len; ++i)
    elements.push_back(adopt(g_array_index(matches.get(), AtspiAccessible*, i)));
  if (error || !matches) return false;
  for (Element& element : elements) {
    if (!*found && element) *found = std::move(element);
  }
  return true;
}

Element focusedIn(AtspiAccessible* application, bool activeOnly) {
  Element found;
  int budget = focusSearchElements;
  for (const Element& window : windowsOf(application, activeOnly)) {
    if (!found && !askForFocused(window.get(), &found)) found = findFocused(window.get(), 0, budget);
  }
  return found;
}

// The applications on the desktop with their processes, without this process.
struct Application {
  Element object;
  qint64 pid;
};

std::vector<Application> applications() {
  std::vector<Application> result;
  const Element desktop = adopt(atspi_get_desktop(0));
  if (!desktop) return result;
  GErrorSlot error;
  const int count = atspi_accessible_get_child_count(desktop.get(), error.out());
  for (int i = 0; i < count; ++i) {
    Element application = adopt(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
    if (error || !application) continue;
    const qint64 pid = processOf(application.get());
    if (pid == qint64(getpid())) continue;
    result.push_back({std::move(application), pid});
  }
  return result;
}

Element applicationOf(qint64 pid) {
  for (Application& application : applications()) {
    if (application.pid == pid) return std::move(application.object);
  }
  return nullptr;
}

// ---- the element ------------------------------------------------------------------------

class AtspiElement : public AccessibleElement {
 public:
  // Runs on the AT-SPI thread.
  AtspiElement(Element object, Family family) : object_(object.release()), family_(family) {
    AtspiObject* base = ATSPI_OBJECT(object_);
    if (base->app && base->app->bus_name) busName_ = QString::fromUtf8(base->app->bus_name);
    if (base->path) path_ = QString::fromUtf8(base->path);
  }

  // The reference goes back on the AT-SPI thread, wherever the last owner let go.
  ~AtspiElement() override { release(object_); }

  std::optional<QString> role() const override {
    const QString role = roles().role;
    return role.isEmpty() ? std::nullopt : std::optional<QString>(role);
  }
  std::optional<QString> subrole() const override {
    const QString subrole = roles().subrole;
    return subrole.isEmpty() ? std::nullopt : std::optional<QString>(subrole);
  }

  std::optional<QString> value() const override {
    return onThread<std::optional<QString>>([](AtspiAccessible* object, Family) -> std::optional<QString> {
      const GObjectPtr<AtspiText> text = adopt(atspi_accessible_get_text_iface(object));
      if (!text) return std::nullopt;
      return wholeText(text.get());
    });
  }

  std::optional<QString> selectedText() const override {
    return onThread<std::optional<QString>>([](AtspiAccessible* object, Family) -> std::optional<QString> {
      const GObjectPtr<AtspiText> text = adopt(atspi_accessible_get_text_iface(object));
      if (!text) return std::nullopt;
      const Selection selection = nativeSelection(text.get());
      if (!selection.answered) return std::nullopt;
      if (!selection.range) return QString();
      return textBetween(text.get(), selection.range->first, selection.range->second);
    });
  }

  std::optional<TextRange> selectedTextRange() const override {
    return onThread<std::optional<TextRange>>([](AtspiAccessible* object, Family family) -> std::optional<TextRange> {
      const bool utf16 = family.utf16;
      const GObjectPtr<AtspiText> text = adopt(atspi_accessible_get_text_iface(object));
      if (!text) return std::nullopt;
      const Selection selection = nativeSelection(text.get());
      if (!selection.answered) return std::nullopt;
      std::pair<int, int> range;
      if (selection.range) {
        range = *selection.range;
      } else {
        GErrorSlot error;
        const int caret = atspi_text_get_caret_offset(text.get(), error.out());
        if (error) return std::nullopt;
        range = {std::max(caret, 0), std::max(caret, 0)};
      }
      if (utf16) return TextRange{range.first, range.second - range.first};
      // Code point offsets: measure the text before and inside the selection in UTF-16.
      const std::optional<QString> before = textBetween(text.get(), 0, range.first);
      const std::optional<QString> inside =
          range.second > range.first ? textBetween(text.get(), range.first, range.second) : QString();
      if (!before || !inside) return std::nullopt;
      return TextRange{before->size(), inside->size()};
    });
  }

  std::optional<QList<AccessibleElementPtr>> children() const override {
    return onThread<std::optional<QList<AccessibleElementPtr>>>(
        [](AtspiAccessible* object, Family family) -> std::optional<QList<AccessibleElementPtr>> {
          GErrorSlot error;
          const int count = atspi_accessible_get_child_count(object, error.out());
          if (error) return std::nullopt;
          QList<AccessibleElementPtr> list;
          for (int i = 0; i < std::min(count, childrenRead); ++i) {
            Element child = adopt(atspi_accessible_get_child_at_index(object, i, error.out()));
            if (!error && child) list.append(wrap(std::move(child), family));
          }
          return list;
        });
  }

  AccessibleElementPtr focusedElement() const override {
    return onThread<AccessibleElementPtr>([](AtspiAccessible* object, Family family) -> AccessibleElementPtr {
      Element found = focusedIn(object, false);
      return found ? wrap(std::move(found), family) : nullptr;
    });
  }

  std::optional<bool> isSelectedTextSettable() const override {
    return onThread<std::optional<bool>>([](AtspiAccessible* object, Family) -> std::optional<bool> {
      const GObjectPtr<AtspiEditableText> editable = adopt(atspi_accessible_get_editable_text_iface(object));
      if (!editable) return false;
      const GObjectPtr<AtspiStateSet> states = adopt(atspi_accessible_get_state_set(object));
      if (!states) return std::nullopt;
      return atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE) &&
             !atspi_state_set_contains(states.get(), ATSPI_STATE_READ_ONLY);
    });
  }

  AccessibilityError setSelectedText(const QString& replacement) override {
    return onThread<AccessibilityError>(
        [replacement](AtspiAccessible* object, Family family) -> AccessibilityError {
          const bool utf16 = family.utf16;
          const GObjectPtr<AtspiEditableText> editable = adopt(atspi_accessible_get_editable_text_iface(object));
          if (!editable) return AccessibilityError::attributeUnsupported;
          const GObjectPtr<AtspiText> text = adopt(atspi_accessible_get_text_iface(object));
          if (!text) return AccessibilityError::attributeUnsupported;
          // Nothing is changed in an application that does not tell where its selection is:
          // an insertion at a guessed place could land there later, when it answers again.
          const Selection selection = nativeSelection(text.get());
          if (!selection.answered) return AccessibilityError::cannotComplete;
          GErrorSlot error;
          int position = 0;
          // Inserting never replaces a selection: remove it first, then insert where it began.
          if (selection.range) {
            atspi_editable_text_delete_text(editable.get(), selection.range->first, selection.range->second,
                                            error.out());
            position = selection.range->first;
          } else {
            position = atspi_text_get_caret_offset(text.get(), error.out());
          }
          if (error) return AccessibilityError::cannotComplete;
          position = std::max(position, 0);
          const QByteArray utf8 = replacement.toUtf8();
          // The length must be explicit (Qt inserts nothing for -1) and in the toolkit's unit:
          // Qt cuts the text to that many UTF-16 units, ATK toolkits read that many bytes.
          const int length = utf16 ? int(replacement.size()) : int(utf8.size());
          const gboolean inserted =
              atspi_editable_text_insert_text(editable.get(), position, utf8.constData(), length, error.out());
          if (error) return AccessibilityError::cannotComplete;
          if (!inserted) return AccessibilityError::failure;
          // The caret goes after the inserted text, where typing it would have left it.
          atspi_text_set_caret_offset(text.get(), position + nativeLength(replacement, utf16), error.out());
          return AccessibilityError::success;
        },
        AccessibilityError::cannotComplete);
  }

  // Toolkits on this desktop build their tree as soon as accessibility is on; there is no
  // per-application switch to flip.
  AccessibilityError setAttribute(BooleanAttribute, bool) override { return AccessibilityError::attributeUnsupported; }

  qint64 pid() const override { return family_.pid; }

  bool equals(const AccessibleElement& other) const override {
    const auto* element = dynamic_cast<const AtspiElement*>(&other);
    return element && !busName_.isEmpty() && element->busName_ == busName_ && element->path_ == path_;
  }

 private:
  static void release(AtspiAccessible* object) {
    AtspiThread& thread = AtspiThread::instance();
    if (thread.onThread()) {
      g_object_unref(object);
    } else {
      thread.post([object] { g_object_unref(object); });
    }
  }

  template <typename T>
  T onThread(std::function<T(AtspiAccessible*, Family)> fn, T fallback = T()) const {
    // The call holds its own reference: a caller that gave up waiting may drop this element
    // before the work has run.
    auto object = std::shared_ptr<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(object_)), release);
    const Family family = family_;
    return AtspiThread::instance().call<T>([fn = std::move(fn), object, family] { return fn(object.get(), family); },
                                           fallback);
  }

  // Role and subrole in the other platform's names; an empty role when there is none.
  struct RoleNames {
    QString role;
    QString subrole;
  };

  // An element keeps its role for life: it is read once (role and subrole together).
  RoleNames roles() const {
    {
      std::lock_guard lock(rolesMutex_);
      if (!roles_.role.isEmpty()) return roles_;
    }
    const RoleNames read = onThread<RoleNames>([](AtspiAccessible* object, Family) -> RoleNames {
      const std::optional<AtspiRole> role = roleOf(object);
      if (!role) return {};
      const auto [name, sub] = mappedRole(*role, hasState(object, ATSPI_STATE_MULTI_LINE));
      return {name, sub};
    });
    if (read.role.isEmpty()) return read;  // no answer (or gone): ask again next time
    std::lock_guard lock(rolesMutex_);
    roles_ = read;
    return read;
  }

  AtspiAccessible* object_;
  mutable std::mutex rolesMutex_;
  mutable RoleNames roles_;
  QString busName_;
  QString path_;
  Family family_;
};

AccessibleElementPtr wrap(Element object, std::optional<Family> family) {
  const Family known = family ? *family : familyOf(object.get());
  return std::make_shared<AtspiElement>(std::move(object), known);
}

std::optional<QVariant> statusProperty() {
  QDBusMessage get = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Get"));
  get << statusInterface << QStringLiteral("IsEnabled");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

}  // namespace

AtspiAccessibility::AtspiAccessibility(ActiveProcess activeProcess) : activeProcess_(std::move(activeProcess)) {
  AtspiThread::instance();
}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isTrusted() {
  const std::optional<QVariant> enabled = statusProperty();
  return enabled && enabled->toBool() && AtspiThread::instance().isAvailable();
}

void AtspiAccessibility::promptForTrust() {
  QDBusMessage set = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface, QStringLiteral("Set"));
  set << statusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
  const QDBusMessage reply = QDBusConnection::sessionBus().call(set, QDBus::Block, 1000);
  if (reply.type() == QDBusMessage::ReplyMessage) {
    qCInfo(lcPermissions) << "accessibility switched on for the desktop; applications started before now"
                             " expose their text fields after they restart";
  } else {
    qCWarning(lcPermissions) << "accessibility could not be switched on:" << reply.errorName();
  }
}

AccessibleElementPtr AtspiAccessibility::focusedElement() {
  const qint64 active = activeProcess_ ? activeProcess_().value_or(0) : 0;
  return AtspiThread::instance().call<AccessibleElementPtr>([active]() -> AccessibleElementPtr {
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<Application> candidates = applications();
    // When the window manager names the active window's process and that process is on the
    // bus, the focus is in it or nowhere: another application's windows may still say
    // "active" and "focused" for a moment after a switch, and one that is busy would hold
    // this search for a request timeout per window.
    if (active > 0) {
      const auto activeApplication =
          std::find_if(candidates.begin(), candidates.end(),
                       [active](const Application& application) { return application.pid == active; });
      if (activeApplication != candidates.end()) {
        Application only = std::move(*activeApplication);
        candidates.clear();
        candidates.push_back(std::move(only));
      }
    }
    for (const Application& application : candidates) {
      if (Element focused = focusedIn(application.object.get(), true)) {
        qCDebug(lcPlatform, "accessibility: focused element in process %lld after %lld ms",
                static_cast<long long>(application.pid), static_cast<long long>(elapsed.elapsed()));
        return wrap(std::move(focused), Family{application.pid, usesUtf16Offsets(application.object.get())});
      }
    }
    qCDebug(lcPlatform, "accessibility: no focused element in an active window (active process %lld, %zu searched) "
            "after %lld ms", static_cast<long long>(active), candidates.size(), static_cast<long long>(elapsed.elapsed()));
    return nullptr;
  });
}

AccessibleElementPtr AtspiAccessibility::applicationElement(qint64 pid) {
  if (pid <= 0 || pid == qint64(getpid())) return nullptr;
  return AtspiThread::instance().call<AccessibleElementPtr>([pid]() -> AccessibleElementPtr {
    Element application = applicationOf(pid);
    return application ? wrap(std::move(application)) : nullptr;
  });
}

QString AtspiAccessibility::focusedWindowTitle(qint64 pid) {
  if (pid <= 0 || pid == qint64(getpid())) return {};
  return AtspiThread::instance().call<QString>([pid]() -> QString {
    const Element application = applicationOf(pid);
    if (!application) return {};
    const std::vector<Element> windows = windowsOf(application.get(), false);
    if (windows.empty()) return {};
    GErrorSlot error;
    return fromUtf8(atspi_accessible_get_name(windows.front().get(), error.out()));
  });
}
