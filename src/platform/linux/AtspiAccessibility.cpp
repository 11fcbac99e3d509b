#include "platform/linux/AtspiAccessibility.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/Log.h"

namespace {

// Methods of another application answer within this time or count as failed.
constexpr int methodTimeoutMs = 800;
// A caller waits at most this long for the AT-SPI thread (which may be waiting on another
// application itself) before it gives up with "no answer".
constexpr auto handOverTimeout = std::chrono::seconds(5);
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
  // available or gave no answer in time.
  template <typename T>
  T call(std::function<T()> fn, T fallback = T()) {
    if (!available_) return fallback;
    if (onThread()) return fn();
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    post([fn = std::move(fn), promise] { promise->set_value(fn()); });
    if (future.wait_for(handOverTimeout) != std::future_status::ready) return fallback;
    return future.get();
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
};

// ---- helpers that run on the AT-SPI thread -------------------------------------------

QString fromUtf8(gchar* text) {
  QString result = QString::fromUtf8(text ? text : "");
  g_free(text);
  return result;
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(object);
  if (!states) return false;
  const bool has = atspi_state_set_contains(states, state);
  g_object_unref(states);
  return has;
}

std::optional<AtspiRole> roleOf(AtspiAccessible* object) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(object, &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  if (role == ATSPI_ROLE_INVALID) return std::nullopt;
  return role;
}

qint64 processOf(AtspiAccessible* object) {
  GError* error = nullptr;
  const guint pid = atspi_accessible_get_process_id(object, &error);
  if (error) {
    g_error_free(error);
    return 0;
  }
  return pid;
}

bool usesUtf16Offsets(AtspiAccessible* object) {
  GError* error = nullptr;
  gchar* name = atspi_accessible_get_toolkit_name(object, &error);
  if (error) g_error_free(error);
  return fromUtf8(name).compare(QLatin1String("qt"), Qt::CaseInsensitive) == 0;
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

// A text of the element, in UTF-16; the native offsets are converted with it.
struct TextInterface {
  AtspiText* text = nullptr;
  ~TextInterface() {
    if (text) g_object_unref(text);
  }
};

QString textBetween(AtspiText* text, int start, int end) {
  GError* error = nullptr;
  gchar* chunk = atspi_text_get_text(text, start, end, &error);
  if (error) g_error_free(error);
  return fromUtf8(chunk);
}

std::optional<QString> wholeText(AtspiText* text) {
  GError* error = nullptr;
  const int count = atspi_text_get_character_count(text, &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  return textBetween(text, 0, count);
}

// The first selection in native offsets; none when nothing is selected.
std::optional<std::pair<int, int>> nativeSelection(AtspiText* text) {
  GError* error = nullptr;
  const int count = atspi_text_get_n_selections(text, &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  if (count < 1) return std::nullopt;
  // The library hands over a range even when the call failed: it is ours to free either way.
  AtspiRange* range = atspi_text_get_selection(text, 0, &error);
  if (error) {
    g_error_free(error);
    g_free(range);
    return std::nullopt;
  }
  if (!range) return std::nullopt;
  std::pair<int, int> result{std::min(range->start_offset, range->end_offset),
                             std::max(range->start_offset, range->end_offset)};
  g_free(range);
  if (result.first == result.second) return std::nullopt;
  return result;
}

// Native length of a text: UTF-16 units for Qt, code points elsewhere.
int nativeLength(const QString& text, bool utf16) { return utf16 ? int(text.size()) : int(text.toUcs4().size()); }

// What every element of one application shares: its process and its offset unit.
struct Family {
  qint64 pid = 0;
  bool utf16 = false;
};

Family familyOf(AtspiAccessible* object) { return Family{processOf(object), usesUtf16Offsets(object)}; }

// Takes over the reference. Runs on the AT-SPI thread.
AccessibleElementPtr wrap(AtspiAccessible* object, std::optional<Family> family = std::nullopt);

// Depth-first search for the element with the keyboard focus, through showing elements
// only (a hidden subtree holds no focus).
AtspiAccessible* findFocused(AtspiAccessible* root, int depth, int& budget) {
  if (depth > focusSearchDepth || budget < 1) return nullptr;
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(root, &error);
  if (error) {
    g_error_free(error);
    return nullptr;
  }
  for (int i = 0; i < count && budget > 0; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(root, i, &error);
    if (error) {
      g_error_free(error);
      error = nullptr;
      continue;
    }
    if (!child) continue;
    --budget;
    AtspiStateSet* states = atspi_accessible_get_state_set(child);
    const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states) g_object_unref(states);
    if (focused) return child;
    if (showing) {
      if (AtspiAccessible* found = findFocused(child, depth + 1, budget)) {
        g_object_unref(child);
        return found;
      }
    }
    g_object_unref(child);
  }
  return nullptr;
}

// The windows of an application, the active one first.
QList<AtspiAccessible*> windowsOf(AtspiAccessible* application, bool activeOnly) {
  QList<AtspiAccessible*> active, others;
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(application, &error);
  if (error) {
    g_error_free(error);
    return {};
  }
  for (int i = 0; i < count; ++i) {
    AtspiAccessible* window = atspi_accessible_get_child_at_index(application, i, &error);
    if (error) {
      g_error_free(error);
      error = nullptr;
      continue;
    }
    if (!window) continue;
    if (hasState(window, ATSPI_STATE_ACTIVE)) {
      active.append(window);
    } else if (activeOnly) {
      g_object_unref(window);
    } else {
      others.append(window);
    }
  }
  return active + others;
}

// Asks the window itself for its focused descendant, in one call, where the toolkit offers
// that (the ATK toolkits do; Qt does not). Answers whether the question was answered.
bool askForFocused(AtspiAccessible* window, AtspiAccessible** found) {
  AtspiCollection* collection = atspi_accessible_get_collection_iface(window);
  if (!collection) return false;
  AtspiStateSet* states = atspi_state_set_new(nullptr);
  atspi_state_set_add(states, ATSPI_STATE_FOCUSED);
  AtspiMatchRule* rule =
      atspi_match_rule_new(states, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
                           ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
  GError* error = nullptr;
  GArray* matches =
      atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
  g_object_unref(rule);
  g_object_unref(states);
  g_object_unref(collection);
  if (error) {
    g_error_free(error);
    if (matches) g_array_free(matches, TRUE);
    return false;
  }
  if (!matches) return false;
  for (guint i = 0; i < matches->len; ++i) {
    AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i);
    if (!*found && match) {
      *found = match;
    } else if (match) {
      g_object_unref(match);
    }
  }
  g_array_free(matches, TRUE);
  return true;
}

AtspiAccessible* focusedIn(AtspiAccessible* application, bool activeOnly) {
  const QList<AtspiAccessible*> windows = windowsOf(application, activeOnly);
  AtspiAccessible* found = nullptr;
  int budget = focusSearchElements;
  for (AtspiAccessible* window : windows) {
    if (!found && !askForFocused(window, &found)) found = findFocused(window, 0, budget);
    g_object_unref(window);
  }
  return found;
}

// The applications on the desktop with their processes, without this process.
struct Application {
  AtspiAccessible* object;
  qint64 pid;
};

QList<Application> applications() {
  QList<Application> result;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return result;
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(desktop, &error);
  if (error) g_error_free(error);
  for (int i = 0; i < count; ++i) {
    error = nullptr;
    AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, &error);
    if (error) {
      g_error_free(error);
      continue;
    }
    if (!application) continue;
    const qint64 pid = processOf(application);
    if (pid == qint64(getpid())) {
      g_object_unref(application);
      continue;
    }
    result.append({application, pid});
  }
  g_object_unref(desktop);
  return result;
}

AtspiAccessible* applicationOf(qint64 pid) {
  AtspiAccessible* found = nullptr;
  for (const Application& application : applications()) {
    if (!found && application.pid == pid) {
      found = application.object;
    } else {
      g_object_unref(application.object);
    }
  }
  return found;
}

// ---- the element ------------------------------------------------------------------------

class AtspiElement : public AccessibleElement {
 public:
  // Runs on the AT-SPI thread; takes over the reference.
  AtspiElement(AtspiAccessible* object, Family family) : object_(object), family_(family) {
    AtspiObject* base = ATSPI_OBJECT(object);
    if (base->app && base->app->bus_name) busName_ = QString::fromUtf8(base->app->bus_name);
    if (base->path) path_ = QString::fromUtf8(base->path);
  }

  ~AtspiElement() override {
    AtspiAccessible* object = object_;
    AtspiThread& thread = AtspiThread::instance();
    if (thread.onThread()) {
      g_object_unref(object);
    } else {
      thread.post([object] { g_object_unref(object); });
    }
  }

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
      TextInterface text{atspi_accessible_get_text_iface(object)};
      if (!text.text) return std::nullopt;
      return wholeText(text.text);
    });
  }

  std::optional<QString> selectedText() const override {
    return onThread<std::optional<QString>>([](AtspiAccessible* object, Family) -> std::optional<QString> {
      TextInterface text{atspi_accessible_get_text_iface(object)};
      if (!text.text) return std::nullopt;
      const std::optional<std::pair<int, int>> selection = nativeSelection(text.text);
      if (!selection) return QString();
      return textBetween(text.text, selection->first, selection->second);
    });
  }

  std::optional<TextRange> selectedTextRange() const override {
    return onThread<std::optional<TextRange>>([](AtspiAccessible* object, Family family) -> std::optional<TextRange> {
      const bool utf16 = family.utf16;
      TextInterface text{atspi_accessible_get_text_iface(object)};
      if (!text.text) return std::nullopt;
      std::optional<std::pair<int, int>> selection = nativeSelection(text.text);
      if (!selection) {
        GError* error = nullptr;
        const int caret = atspi_text_get_caret_offset(text.text, &error);
        if (error) {
          g_error_free(error);
          return std::nullopt;
        }
        selection = std::pair<int, int>{std::max(caret, 0), std::max(caret, 0)};
      }
      if (utf16) return TextRange{selection->first, selection->second - selection->first};
      // Code point offsets: measure the text before and inside the selection in UTF-16.
      const QString before = textBetween(text.text, 0, selection->first);
      const QString inside = selection->second > selection->first
                                 ? textBetween(text.text, selection->first, selection->second)
                                 : QString();
      return TextRange{before.size(), inside.size()};
    });
  }

  std::optional<QList<AccessibleElementPtr>> children() const override {
    return onThread<std::optional<QList<AccessibleElementPtr>>>(
        [](AtspiAccessible* object, Family family) -> std::optional<QList<AccessibleElementPtr>> {
          GError* error = nullptr;
          const int count = atspi_accessible_get_child_count(object, &error);
          if (error) {
            g_error_free(error);
            return std::nullopt;
          }
          QList<AccessibleElementPtr> list;
          for (int i = 0; i < std::min(count, childrenRead); ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
            if (error) {
              g_error_free(error);
              error = nullptr;
              continue;
            }
            if (child) list.append(wrap(child, family));
          }
          return list;
        });
  }

  AccessibleElementPtr focusedElement() const override {
    return onThread<AccessibleElementPtr>([](AtspiAccessible* object, Family family) -> AccessibleElementPtr {
      AtspiAccessible* found = focusedIn(object, false);
      return found ? wrap(found, family) : nullptr;
    });
  }

  std::optional<bool> isSelectedTextSettable() const override {
    return onThread<std::optional<bool>>([](AtspiAccessible* object, Family) -> std::optional<bool> {
      AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
      if (!editable) return false;
      g_object_unref(editable);
      AtspiStateSet* states = atspi_accessible_get_state_set(object);
      if (!states) return std::nullopt;
      const bool settable = atspi_state_set_contains(states, ATSPI_STATE_EDITABLE) &&
                            !atspi_state_set_contains(states, ATSPI_STATE_READ_ONLY);
      g_object_unref(states);
      return settable;
    });
  }

  AccessibilityError setSelectedText(const QString& replacement) override {
    return onThread<AccessibilityError>(
        [replacement](AtspiAccessible* object, Family family) -> AccessibilityError {
          const bool utf16 = family.utf16;
          AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
          if (!editable) return AccessibilityError::attributeUnsupported;
          TextInterface text{atspi_accessible_get_text_iface(object)};
          if (!text.text) {
            g_object_unref(editable);
            return AccessibilityError::attributeUnsupported;
          }
          GError* error = nullptr;
          int position = 0;
          // Inserting never replaces a selection: remove it first, then insert where it began.
          if (const std::optional<std::pair<int, int>> selection = nativeSelection(text.text)) {
            atspi_editable_text_delete_text(editable, selection->first, selection->second, &error);
            position = selection->first;
          } else {
            position = atspi_text_get_caret_offset(text.text, &error);
          }
          if (error) {
            g_error_free(error);
            g_object_unref(editable);
            return AccessibilityError::cannotComplete;
          }
          position = std::max(position, 0);
          const QByteArray utf8 = replacement.toUtf8();
          // The length must be explicit (Qt inserts nothing for -1) and in the toolkit's unit:
          // Qt cuts the text to that many UTF-16 units, ATK toolkits read that many bytes.
          const int length = utf16 ? int(replacement.size()) : int(utf8.size());
          const gboolean inserted =
              atspi_editable_text_insert_text(editable, position, utf8.constData(), length, &error);
          g_object_unref(editable);
          if (error) {
            g_error_free(error);
            return AccessibilityError::cannotComplete;
          }
          if (!inserted) return AccessibilityError::failure;
          // The caret goes after the inserted text, where typing it would have left it.
          atspi_text_set_caret_offset(text.text, position + nativeLength(replacement, utf16), &error);
          if (error) g_error_free(error);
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
  template <typename T>
  T onThread(std::function<T(AtspiAccessible*, Family)> fn, T fallback = T()) const {
    // The call holds its own reference: a caller that gave up waiting may drop this element
    // before the work has run.
    AtspiAccessible* object = static_cast<AtspiAccessible*>(g_object_ref(object_));
    const Family family = family_;
    auto release = std::shared_ptr<AtspiAccessible>(object, [](AtspiAccessible* o) {
      AtspiThread& thread = AtspiThread::instance();
      if (thread.onThread()) {
        g_object_unref(o);
      } else {
        thread.post([o] { g_object_unref(o); });
      }
    });
    return AtspiThread::instance().call<T>([fn = std::move(fn), release, family] { return fn(release.get(), family); },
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

AccessibleElementPtr wrap(AtspiAccessible* object, std::optional<Family> family) {
  return std::make_shared<AtspiElement>(object, family ? *family : familyOf(object));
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
    QList<Application> candidates = applications();
    if (active > 0) {
      std::stable_partition(candidates.begin(), candidates.end(),
                            [active](const Application& application) { return application.pid == active; });
    }
    AccessibleElementPtr found;
    for (const Application& application : candidates) {
      if (!found) {
        if (AtspiAccessible* focused = focusedIn(application.object, true))
          found = wrap(focused, Family{application.pid, usesUtf16Offsets(application.object)});
      }
      g_object_unref(application.object);
    }
    return found;
  });
}

AccessibleElementPtr AtspiAccessibility::applicationElement(qint64 pid) {
  if (pid <= 0 || pid == qint64(getpid())) return nullptr;
  return AtspiThread::instance().call<AccessibleElementPtr>([pid]() -> AccessibleElementPtr {
    AtspiAccessible* application = applicationOf(pid);
    return application ? wrap(application) : nullptr;
  });
}

QString AtspiAccessibility::focusedWindowTitle(qint64 pid) {
  if (pid <= 0 || pid == qint64(getpid())) return {};
  return AtspiThread::instance().call<QString>([pid]() -> QString {
    AtspiAccessible* application = applicationOf(pid);
    if (!application) return {};
    const QList<AtspiAccessible*> windows = windowsOf(application, false);
    g_object_unref(application);
    QString title;
    if (!windows.isEmpty()) {
      GError* error = nullptr;
      title = fromUtf8(atspi_accessible_get_name(windows.constFirst(), &error));
      if (error) g_error_free(error);
    }
    for (AtspiAccessible* window : windows) g_object_unref(window);
    return title;
  });
}
