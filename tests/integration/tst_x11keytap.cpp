// The X11 key tap against a real X server: keys typed through XTest reach the tap in the
// shortcut logic's key codes and flags; with the shortcut backend on top, the keys it claims
// never reach a real window that has the focus and records its key events, the keys it
// passes do; a held key gives one press and one release; the app's own posted keys are no
// shortcut.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QtTest>

#include <QScopeGuard>

#include <atomic>
#include <memory>
#include <mutex>

#include "core/platform/SyntheticInput.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "linux/X11KeyEventTap.h"
#include "support/Bindings.h"
#include "support/TestSupport.h"
#include "support/XTestInjector.h"

Q_DECLARE_METATYPE(ShortcutConfiguration)

namespace {
using Edges = QList<ShortcutEvent>;
// A key not bound anywhere below: typed last, its release shows that everything typed before
// it has been seen.
const QString sentinel = QStringLiteral("F12");
constexpr quint16 sentinelCode = 111;

QString describe(const KeyEvent& event) {
  static const char* const names[] = {"keyDown", "keyUp", "flagsChanged", "tapDisabled"};
  return QStringLiteral("%1 %2 0x%3%4")
      .arg(QLatin1String(names[int(event.type)]))
      .arg(event.keyCode)
      .arg(event.flags, 0, 16)
      .arg(event.isAutoRepeat ? QStringLiteral(" repeat") : QString());
}

// A window that records the key events the server gives it, as "+keysym" and "-keysym".
class RecordingWindow : public QWidget {
 public:
  QStringList keys;
  QList<quint32> pressedScanCodes;  // the X keycode Qt gives each press, in order
  int repeats = 0;

  RecordingWindow() {
    setFocusPolicy(Qt::StrongFocus);
    resize(200, 100);
  }
  bool saw(const QString& step) const { return keys.contains(step); }
  // Qt marks a repeat only when the server's release and press of it are both queued when the
  // release is read; on a slow machine the press arrives later and the pair shows as a plain
  // release and press. Such pairs count as repeats here, so the test does not depend on timing.
  QStringList keysWithoutRepeats(int* pairs) const {
    QStringList result;
    for (const QString& step : keys) {
      if (step.startsWith(QLatin1Char('+')) && !result.isEmpty() && result.last() == QLatin1Char('-') + step.mid(1)) {
        result.removeLast();
        ++*pairs;
        continue;
      }
      result.append(step);
    }
    return result;
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override { record(event, QLatin1Char('+')); }
  void keyReleaseEvent(QKeyEvent* event) override { record(event, QLatin1Char('-')); }
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like the others here

 private:
  void record(QKeyEvent* event, QChar sign) {
    if (event->isAutoRepeat()) {
      ++repeats;
      return;
    }
    keys.append(sign + QString::fromLatin1(XKeysymToString(event->nativeVirtualKey())));
    if (sign == QLatin1Char('+')) pressedScanCodes.append(event->nativeScanCode());
  }
};

// The focus events the X server sends to the window that has the input focus, read on a
// connection of the test's own. (XTestInjector.h took X.h's names for them away.)
class FocusWatch {
 public:
  static constexpr int focusIn = 9, focusOut = 10;   // FocusIn, FocusOut
  static constexpr int grabMode = 1;                 // NotifyGrab
  static constexpr long focusChangeMask = 1L << 21;  // FocusChangeMask
  struct Event {
    bool in;
    int mode;
  };

  FocusWatch() : display_(XOpenDisplay(nullptr)) {}
  ~FocusWatch() {
    if (display_) XCloseDisplay(display_);
  }
  FocusWatch(const FocusWatch&) = delete;
  FocusWatch& operator=(const FocusWatch&) = delete;

  // Watches the window that has the focus now.
  bool watchFocusWindow() {
    if (!display_) return false;
    int revert = 0;
    XGetInputFocus(display_, &window_, &revert);
    if (window_ <= 1) return false;  // None, PointerRoot
    XSelectInput(display_, window_, focusChangeMask);
    XSync(display_, 0);
    return true;
  }
  QList<Event> events() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == focusIn || event.type == focusOut) events_.append({event.type == focusIn, event.xfocus.mode});
    }
    return events_;
  }
  // The window was told it lost the focus to a grab and then that it has it again, in that order.
  bool focusCameBackAfterGrab() {
    bool lost = false;
    for (const Event& event : events()) {
      if (!event.in && event.mode == grabMode) lost = true;
      if (event.in && lost) return true;
    }
    return false;
  }
  // The last event the window got says it has the focus (none: it never lost it).
  bool hasFocus() {
    const QList<Event> all = events();
    return all.isEmpty() || all.last().in;
  }

 private:
  Display* display_;
  Window window_ = 0;
  QList<Event> events_;
};

// The X11 tap, counting the events it handed to the handler (the test waits on that count).
class ObservedTap final : public KeyEventTap {
 public:
  X11KeyEventTap inner;
  std::mutex mutex;
  QList<KeyEvent> seen;  // guarded by mutex

  bool start(Handler handler, QString* whyNot) override {
    return inner.start(
        [this, handler = std::move(handler)](const KeyEvent& event) {
          const bool swallow = handler ? handler(event) : false;
          std::lock_guard guard(mutex);
          seen.append(event);
          return swallow;
        },
        whyNot);
  }
  void stop() override { inner.stop(); }
  void setGrabbedKeys(const QList<GrabbedKey>& keys) override { inner.setGrabbedKeys(keys); }
  std::optional<quint16> keyCodeForNativeScanCode(quint32 nativeScanCode) const override {
    return inner.keyCodeForNativeScanCode(nativeScanCode);
  }
  void afterPendingEvents(std::function<void()> done) override { inner.afterPendingEvents(std::move(done)); }

  QList<KeyEvent> events() {
    std::lock_guard guard(mutex);
    return seen;
  }
  void clear() {
    std::lock_guard guard(mutex);
    seen.clear();
  }
  bool sawRelease(quint16 code) {
    std::lock_guard guard(mutex);
    for (const KeyEvent& event : std::as_const(seen))
      if (event.keyCode == code && event.type == KeyEventType::keyUp) return true;
    return false;
  }
};

using Bindings::rightOptionPreset;
ShortcutBinding commandK() {
  return {40, QStringLiteral("K"), ShortcutModifiers::command, ShortcutBindingKind::key, std::nullopt, std::nullopt};
}
using Bindings::rightControlAlone;
// hold: the right Option preset; toggle: Super + K; copyAgain: the right Control key alone.
ShortcutConfiguration x11Configuration() {
  ShortcutConfiguration configuration = ShortcutConfiguration::disabled();
  configuration.hold = rightOptionPreset();
  configuration.toggle = commandK();
  configuration.copyAgain = rightControlAlone();
  return configuration;
}
}  // namespace

class TestX11KeyTap : public QObject {
  Q_OBJECT

  XTestInjector injector;
  std::unique_ptr<RecordingWindow> window;
  std::shared_ptr<ObservedTap> tap;
  std::unique_ptr<ShortcutBackend> backend;
  Edges edges;

  // Types the steps, then the sentinel, and waits until both the tap and the window have
  // seen the sentinel's release.
  bool type(const QStringList& steps) {
    if (!injector.run(steps) || !injector.run({"+" + sentinel, "-" + sentinel})) return false;
    const bool seen = TestSupport::waitUntil([&] { return tap->sawRelease(sentinelCode) && window->saw("-" + sentinel); });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    window->keys.removeAll("+" + sentinel);
    window->keys.removeAll("-" + sentinel);
    return seen;
  }

  void startBackend(const ShortcutConfiguration& configuration) {
    tap = std::make_shared<ObservedTap>();
    backend = std::make_unique<ShortcutBackend>(tap);
    backend->onEvent = [this](ShortcutEvent edge) { edges.append(edge); };
    backend->update(configuration);
    QVERIFY(backend->ensureTap());
    QVERIFY(TestSupport::waitUntil([&] { return tap->inner.grabSetsApplied() > 0; }));
    edges.clear();
    window->keys.clear();
    window->repeats = 0;
  }

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void keyCodesAndFlags_data();
  void keyCodesAndFlags();
  void swallowAndPass_data();
  void swallowAndPass();
  void heldKeyGivesOnePressAndOneRelease_data();
  void heldKeyGivesOnePressAndOneRelease();
  void heldKeyLeavesTheFocusWhereItIs_data();
  void heldKeyLeavesTheFocusWhereItIs();
  void postedKeysAreNoShortcut();
  void captureModeLetsEveryKeyThrough();
  void qtScanCodesNameTheTapsKeys();
  void newConfigurationMovesTheGrabs();
  void destroyingTheBackendReleasesTheGrabs();
  void keyGrabbedByAnotherProgram();
  void noDisplayMeansNoTap();
};

void TestX11KeyTap::initTestCase() {
  QVERIFY2(injector.isOpen(), "needs an X display: run inside scripts/headless-session");
  window = std::make_unique<RecordingWindow>();
  window->show();
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window.get()));
  window->setFocus();
}

void TestX11KeyTap::cleanup() {
  backend.reset();
  tap.reset();
  edges.clear();
}

void TestX11KeyTap::keyCodesAndFlags_data() {
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<QStringList>("events");
  struct Row {
    const char* key;
    int code;
    bool modifier;
    quint64 flags;
  };
  const Row rows[] = {
      {"a", 0, false, 0},          {"k", 40, false, 0},        {"z", 6, false, 0},
      {"1", 18, false, 0},         {"0", 29, false, 0},        {"F1", 122, false, 0},
      {"F5", 96, false, 0},        {"Left", 123, false, 0},    {"Up", 126, false, 0},
      {"space", 49, false, 0},     {"Return", 36, false, 0},   {"Tab", 48, false, 0},
      {"Escape", 53, false, 0},    {"BackSpace", 51, false, 0}, {"Delete", 117, false, 0},
      {"Super_L", 55, true, KeyFlags::command | KeyFlags::leftCommand},
      {"Super_R", 54, true, KeyFlags::command | KeyFlags::rightCommand},
      {"Shift_L", 56, true, KeyFlags::shift | KeyFlags::leftShift},
      {"Shift_R", 60, true, KeyFlags::shift | KeyFlags::rightShift},
      {"Alt_L", 58, true, KeyFlags::option | KeyFlags::leftOption},
      {"Alt_R", 61, true, KeyFlags::option | KeyFlags::rightOption},
      {"Control_L", 59, true, KeyFlags::control | KeyFlags::leftControl},
      {"Control_R", 62, true, KeyFlags::control | KeyFlags::rightControl},
  };
  for (const Row& row : rows) {
    const QString key = QString::fromLatin1(row.key);
    const KeyEvent down{row.modifier ? KeyEventType::flagsChanged : KeyEventType::keyDown, quint16(row.code),
                        row.flags, false, false};
    const KeyEvent up{row.modifier ? KeyEventType::flagsChanged : KeyEventType::keyUp, quint16(row.code), 0, false,
                      false};
    QTest::newRow(row.key) << QStringList{"+" + key, "-" + key} << QStringList{describe(down), describe(up)};
  }
  const quint64 both = KeyFlags::shift | KeyFlags::leftShift | KeyFlags::rightShift;
  QTest::newRow("both Shift keys, then a letter")
      << QStringList{"+Shift_R", "+Shift_L", "+a", "-a", "-Shift_R", "-Shift_L"}
      << QStringList{describe({KeyEventType::flagsChanged, 60, KeyFlags::shift | KeyFlags::rightShift, false, false}),
                     describe({KeyEventType::flagsChanged, 56, both, false, false}),
                     describe({KeyEventType::keyDown, 0, both, false, false}),
                     describe({KeyEventType::keyUp, 0, both, false, false}),
                     describe({KeyEventType::flagsChanged, 60, KeyFlags::shift | KeyFlags::leftShift, false, false}),
                     describe({KeyEventType::flagsChanged, 56, 0, false, false})};
  QTest::newRow("Super and Alt on the right, then K")
      << QStringList{"+Super_R", "+Alt_R", "+k", "-k", "-Alt_R", "-Super_R"}
      << QStringList{
             describe({KeyEventType::flagsChanged, 54, KeyFlags::command | KeyFlags::rightCommand, false, false}),
             describe({KeyEventType::flagsChanged, 61,
                       KeyFlags::command | KeyFlags::rightCommand | KeyFlags::option | KeyFlags::rightOption, false,
                       false}),
             describe({KeyEventType::keyDown, 40,
                       KeyFlags::command | KeyFlags::rightCommand | KeyFlags::option | KeyFlags::rightOption, false,
                       false}),
             describe({KeyEventType::keyUp, 40,
                       KeyFlags::command | KeyFlags::rightCommand | KeyFlags::option | KeyFlags::rightOption, false,
                       false}),
             describe({KeyEventType::flagsChanged, 61, KeyFlags::command | KeyFlags::rightCommand, false, false}),
             describe({KeyEventType::flagsChanged, 54, 0, false, false})};
}

void TestX11KeyTap::keyCodesAndFlags() {
  QFETCH(QStringList, steps);
  QFETCH(QStringList, events);
  startBackend(ShortcutConfiguration::disabled());
  QVERIFY(type(steps));
  QStringList seen;
  for (const KeyEvent& event : tap->events())
    if (event.keyCode != sentinelCode) seen.append(describe(event));
  QCOMPARE(seen, events);
  // Nothing is bound: the window saw every key (a letter under Shift as its capital).
  QStringList expected = steps;
  expected.replaceInStrings(QRegularExpression("^([+-])a$"), "\\1A");
  if (!steps.contains("+Shift_L")) expected = steps;
  QCOMPARE(window->keys, expected);
}

void TestX11KeyTap::swallowAndPass_data() {
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<Edges>("edges");
  QTest::addColumn<QStringList>("windowKeys");
  using E = ShortcutEvent;
  QTest::newRow("right Option: swallowed, hold edges")
      << QStringList{"+Alt_R", "-Alt_R"} << Edges{E::holdActivated, E::holdDeactivated} << QStringList{};
  QTest::newRow("left Option passes")
      << QStringList{"+Alt_L", "-Alt_L"} << Edges{} << QStringList{"+Alt_L", "-Alt_L"};
  QTest::newRow("Super + K: K swallowed, Super passes")
      << QStringList{"+Super_L", "+k", "-k", "-Super_L"} << Edges{E::toggleActivated, E::toggleDeactivated}
      << QStringList{"+Super_L", "-Super_L"};
  // A key passed while a swallowed key is held ends the grab so that it reaches the window; the
  // swallowed key's release then follows it there (a release without its press).
  QTest::newRow("right Super + K, Super released before K")
      << QStringList{"+Super_R", "+k", "-Super_R", "-k"} << Edges{E::toggleActivated, E::toggleDeactivated}
      << QStringList{"+Super_R", "-Super_R", "-k"};
  QTest::newRow("typing while the right Option is held")
      << QStringList{"+Alt_R", "+a", "-a", "-Alt_R"} << Edges{E::holdActivated, E::holdDeactivated}
      << QStringList{"+a", "-a", "-Alt_R"};
  QTest::newRow("Shift while the right Option is held is swallowed too")
      << QStringList{"+Alt_R", "+Shift_L", "-Shift_L", "-Alt_R"} << Edges{E::holdActivated, E::holdDeactivated}
      << QStringList{};
  for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
    const QString on = QStringLiteral("+%1").arg(lock), off = QStringLiteral("-%1").arg(lock);
    QTest::newRow(qPrintable(QStringLiteral("Super + K with %1 on").arg(lock)))
        << QStringList{on, off, "+Super_L", "+k", "-k", "-Super_L", on, off}
        << Edges{E::toggleActivated, E::toggleDeactivated} << QStringList{on, off, "+Super_L", "-Super_L", on, off};
  }
  QTest::newRow("K alone passes unchanged")
      << QStringList{"+k", "-k"} << Edges{} << QStringList{"+k", "-k"};
  QTest::newRow("Shift + K passes unchanged")
      << QStringList{"+Shift_L", "+k", "-k", "-Shift_L"} << Edges{} << QStringList{"+Shift_L", "+K", "-K", "-Shift_L"};
  QTest::newRow("lone right Control: swallowed, one copy-again edge")
      << QStringList{"+Control_R", "-Control_R"} << Edges{E::copyAgainTriggered} << QStringList{};
  QTest::newRow("left Control passes")
      << QStringList{"+Control_L", "-Control_L"} << Edges{} << QStringList{"+Control_L", "-Control_L"};
  QTest::newRow("right Control with Shift held: no edge, the key is still claimed")
      << QStringList{"+Shift_L", "+Control_R", "-Control_R", "-Shift_L"} << Edges{}
      << QStringList{"+Shift_L", "-Shift_L"};
  QTest::newRow("ordinary typing passes")
      << QStringList{"+a", "-a", "+space", "-space", "+Return", "-Return"} << Edges{}
      << QStringList{"+a", "-a", "+space", "-space", "+Return", "-Return"};
}

void TestX11KeyTap::swallowAndPass() {
  QFETCH(QStringList, steps);
  QFETCH(Edges, edges);
  QFETCH(QStringList, windowKeys);
  startBackend(x11Configuration());
  QVERIFY(type(steps));
  QCOMPARE(this->edges, edges);
  QCOMPARE(window->keys, windowKeys);
}

void TestX11KeyTap::heldKeyGivesOnePressAndOneRelease_data() {
  QTest::addColumn<QStringList>("keys");  // pressed in order, the last one held, released in reverse
  QTest::addColumn<int>("code");           // the held key's code
  QTest::addColumn<Edges>("edges");
  QTest::addColumn<QStringList>("windowKeys");
  QTest::addColumn<bool>("windowSeesRepeats");
  using E = ShortcutEvent;
  QTest::newRow("bound right Option") << QStringList{"Alt_R"} << 61 << Edges{E::holdActivated, E::holdDeactivated}
                                      << QStringList{} << false;
  QTest::newRow("bound Super + K") << QStringList{"Super_L", "k"} << 40
                                   << Edges{E::toggleActivated, E::toggleDeactivated}
                                   << QStringList{"+Super_L", "-Super_L"} << false;
  QTest::newRow("unbound letter") << QStringList{"a"} << 0 << Edges{} << QStringList{"+a", "-a"} << true;
}

void TestX11KeyTap::heldKeyGivesOnePressAndOneRelease() {
  QFETCH(QStringList, keys);
  QFETCH(int, code);
  QFETCH(Edges, edges);
  QFETCH(QStringList, windowKeys);
  QFETCH(bool, windowSeesRepeats);
  startBackend(x11Configuration());
  QStringList presses, releases;
  for (const QString& key : keys) presses.append("+" + key);
  for (auto it = keys.crbegin(); it != keys.crend(); ++it) releases.append("-" + *it);
  QVERIFY(injector.run(presses));
  QTest::qWait(1500);  // the key is held: the server repeats it meanwhile
  QVERIFY(type(releases));
  int downs = 0, ups = 0;
  for (const KeyEvent& event : tap->events()) {
    if (event.keyCode != code || event.isAutoRepeat) continue;
    const bool down = event.type == KeyEventType::keyDown || (event.type == KeyEventType::flagsChanged && event.flags != 0);
    ++(down ? downs : ups);
  }
  QCOMPARE(downs, 1);
  QCOMPARE(ups, 1);
  QCOMPARE(this->edges, edges);
  int unmarkedRepeats = 0;
  QCOMPARE(window->keysWithoutRepeats(&unmarkedRepeats), windowKeys);
  // The server did repeat an unbound key; a swallowed key's repeats stayed with the grab.
  QCOMPARE(window->repeats + unmarkedRepeats > 0, windowSeesRepeats);
}

void TestX11KeyTap::heldKeyLeavesTheFocusWhereItIs_data() {
  QTest::addColumn<QStringList>("keys");  // pressed in order, all held, released in reverse
  QTest::addColumn<Edges>("edges");
  QTest::addColumn<QStringList>("windowKeys");
  using E = ShortcutEvent;
  QTest::newRow("right Option") << QStringList{"Alt_R"} << Edges{E::holdActivated, E::holdDeactivated}
                                << QStringList{};
  QTest::newRow("Super + K") << QStringList{"Super_L", "k"} << Edges{E::toggleActivated, E::toggleDeactivated}
                             << QStringList{"+Super_L", "-Super_L"};
}

void TestX11KeyTap::heldKeyLeavesTheFocusWhereItIs() {
  // While a swallowed key is held, the focused window keeps the keyboard focus: a toolkit
  // whose window loses it to a grab shows no focused element and no selection then, and the
  // dictation that the key started would find nothing to edit.
  QFETCH(QStringList, keys);
  QFETCH(Edges, edges);
  QFETCH(QStringList, windowKeys);
  startBackend(x11Configuration());
  FocusWatch watch;
  QVERIFY(watch.watchFocusWindow());
  QStringList presses, releases;
  for (const QString& key : keys) presses.append("+" + key);
  for (auto it = keys.crbegin(); it != keys.crend(); ++it) releases.append("-" + *it);
  QVERIFY(injector.run(presses));
  auto releaseOnFailure = qScopeGuard([&] { injector.run(releases); });  // the next tests begin with no key down
  QVERIFY(TestSupport::waitUntil([&] { return !this->edges.isEmpty(); }));
  // The grab of the press takes the focus for a moment; it is back while the key is still down.
  const bool cameBack = TestSupport::waitUntil([&] { return watch.focusCameBackAfterGrab(); });
  QStringList seen;
  for (const FocusWatch::Event& event : watch.events())
    seen.append(QStringLiteral("%1 mode %2").arg(event.in ? "in" : "out").arg(event.mode));
  QVERIFY2(cameBack, qPrintable("the focused window lost the focus for the whole hold: " + seen.join(", ")));
  QVERIFY(watch.hasFocus());
  // The release is still the tap's.
  releaseOnFailure.dismiss();
  QVERIFY(type(releases));
  QVERIFY(TestSupport::waitUntil([&] { return this->edges.size() == edges.size(); }));
  QCOMPARE(this->edges, edges);
  QCOMPARE(window->keys, windowKeys);
  QVERIFY(watch.hasFocus());
  QVERIFY(window->isActiveWindow());
}

void TestX11KeyTap::postedKeysAreNoShortcut() {
  startBackend(x11Configuration());
  {
    SyntheticInput::Scope posting;
    QVERIFY(type({"+Alt_R", "-Alt_R", "+Super_L", "+k", "-k", "-Super_L", "+Control_R", "-Control_R"}));
  }
  QCOMPARE(edges, Edges{});
  // The posted keys went on to the window like any passed key.
  QCOMPARE(window->keys,
           (QStringList{"+Alt_R", "-Alt_R", "+Super_L", "+k", "-k", "-Super_L", "+Control_R", "-Control_R"}));
  // Once the app has stopped posting, the same keys are shortcuts again.
  QVERIFY(TestSupport::waitUntil([] { return !SyntheticInput::isPostingRecently(); }));
  window->keys.clear();
  QVERIFY(type({"+Alt_R", "-Alt_R"}));
  QCOMPARE(edges, (Edges{ShortcutEvent::holdActivated, ShortcutEvent::holdDeactivated}));
  QCOMPARE(window->keys, QStringList{});
}

void TestX11KeyTap::captureModeLetsEveryKeyThrough() {
  // While a shortcut is being recorded, the grabbed keys are replayed to the window.
  startBackend(x11Configuration());
  backend->setCaptureMode(true);
  const QStringList keys{"+Alt_R", "-Alt_R", "+Super_L", "+k", "-k", "-Super_L", "+Control_R", "-Control_R"};
  QVERIFY(type(keys));
  QCOMPARE(edges, Edges{});
  QCOMPARE(window->keys, keys);
  backend->setCaptureMode(false);
  window->keys.clear();
  QVERIFY(type({"+Control_R", "-Control_R"}));
  QCOMPARE(edges, Edges{ShortcutEvent::copyAgainTriggered});
  QCOMPARE(window->keys, QStringList{});
}

void TestX11KeyTap::qtScanCodesNameTheTapsKeys() {
  // The shortcut recorder names the keys Qt delivers by the code the tap reports for them.
  startBackend(ShortcutConfiguration::disabled());
  window->pressedScanCodes.clear();
  QVERIFY(type({"+Super_L", "+k", "-k", "-Super_L", "+Shift_R", "-Shift_R", "+Control_R", "-Control_R", "+comma",
                "-comma"}));
  QList<std::optional<quint16>> named;
  for (quint32 scanCode : window->pressedScanCodes) named.append(backend->keyCodeForNativeScanCode(scanCode));
  named.removeLast();  // the sentinel
  const QList<std::optional<quint16>> expected{55, 40, 60, 62, std::nullopt};
  QCOMPARE(named, expected);
}

void TestX11KeyTap::newConfigurationMovesTheGrabs() {
  startBackend(x11Configuration());
  ShortcutConfiguration leftOption = ShortcutConfiguration::disabled();
  leftOption.hold = {58, QStringLiteral("Option ⌥"), {}, ShortcutBindingKind::modifierKey, std::nullopt, std::nullopt};
  const quint64 before = tap->inner.grabSetsApplied();
  backend->update(leftOption);
  QVERIFY(TestSupport::waitUntil([&] { return tap->inner.grabSetsApplied() > before; }));
  QVERIFY(type({"+Alt_R", "-Alt_R", "+Alt_L", "-Alt_L"}));
  QCOMPARE(edges, (Edges{ShortcutEvent::holdActivated, ShortcutEvent::holdDeactivated}));
  QCOMPARE(window->keys, (QStringList{"+Alt_R", "-Alt_R"}));
}

void TestX11KeyTap::destroyingTheBackendReleasesTheGrabs() {
  startBackend(x11Configuration());
  QVERIFY(type({"+Alt_R", "-Alt_R"}));
  QCOMPARE(window->keys, QStringList{});
  backend.reset();
  QVERIFY(injector.run({"+Alt_R", "-Alt_R"}));
  QVERIFY(TestSupport::waitUntil([&] { return window->saw("-Alt_R"); }));
  QCOMPARE(window->keys, (QStringList{"+Alt_R", "-Alt_R"}));
}

void TestX11KeyTap::keyGrabbedByAnotherProgram() {
  // The tap cannot swallow a key that another program (here a second tap on its own
  // connection, which swallows everything) grabbed first; it says so and still reports the
  // key's edges.
  X11KeyEventTap other;
  other.setGrabbedKeys({{61, 0}});
  QVERIFY(other.start([](const KeyEvent&) { return true; }, nullptr));
  QVERIFY(TestSupport::waitUntil([&] { return other.grabSetsApplied() > 0; }));
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("another program holds a grab on X keycode"));
  startBackend(x11Configuration());
  QVERIFY(type({"+Alt_R", "-Alt_R"}));
  other.stop();
  QCOMPARE(edges, (Edges{ShortcutEvent::holdActivated, ShortcutEvent::holdDeactivated}));
  QCOMPARE(window->keys, QStringList{});  // the other program has it
  // Its other keys still work as before.
  QVERIFY(type({"+Super_L", "+k", "-k", "-Super_L"}));
  QCOMPARE(window->keys, (QStringList{"+Super_L", "-Super_L"}));
}

void TestX11KeyTap::noDisplayMeansNoTap() {
  auto missing = std::make_shared<X11KeyEventTap>(QByteArrayLiteral(":4711"));
  ShortcutBackend noTap(missing);
  QStringList calls;
  noTap.onTapUnavailable = [&](const QString& text) { calls.append(text); };
  noTap.onTapStatusChanged = [&](bool active) { calls.append(active ? "active" : "inactive"); };
  QVERIFY(!noTap.ensureTap());
  QCOMPARE(calls, (QStringList{ShortcutBackend::tapUnavailableMessage(), "inactive"}));
  QString why;
  QVERIFY(!missing->start([](const KeyEvent&) { return false; }, &why));
  QVERIFY(!why.isEmpty());
}

QTEST_MAIN(TestX11KeyTap)
#include "tst_x11keytap.moc"
