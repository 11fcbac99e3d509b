#include "linux/X11KeyEventTap.h"

#include <QHash>
#include <QList>
#include <QScopeGuard>
#include <QSet>

#include <array>
#include <atomic>
#include <bitset>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "core/platform/Log.h"
#include "core/platform/MainQueue.h"
#include "core/platform/SyntheticInput.h"
#include "linux/X11ErrorTrap.h"
#include "linux/X11KeyMap.h"

// X headers last: their macros (None, Bool, KeyPress ...) would break Qt's.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr quint16 noKeyCode = 0xFFFF;
constexpr quint16 capsLockCode = KeyCodes::capsLock;

// Generic flag and side bit of each modifier key code; none for other codes (Caps Lock too).
std::optional<ModifierKey> modifierInfo(quint16 code) {
  if (const ModifierKey* key = findModifierKey(code)) return *key;
  return std::nullopt;
}

}  // namespace

struct X11KeyEventTap::Impl {
  QByteArray displayName;

  // Shared between the main thread and the tap thread.
  std::mutex commandMutex;
  QList<GrabbedKey> wantedGrabs;  // guarded by commandMutex
  bool grabsChanged = false;      // guarded by commandMutex
  // What afterPendingEvents was given, oldest first: one for each mark on its way.
  QList<std::function<void()>> afterPending;  // guarded by commandMutex
  // The main thread's connection that sets the marks.
  X11ErrorTrap::OwnedDisplay markConnection;
  std::atomic<bool> stopRequested{false};
  std::atomic<quint64> wakeUps{0};
  std::atomic<quint64> grabSetsApplied{0};
  // A copy of codeForKeycode for the main thread, refreshed whenever the tap reloads the keymap.
  mutable std::mutex keymapMutex;
  std::array<quint16, 256> publishedCodes{};  // guarded by keymapMutex; noKeyCode when unnamed
  bool keymapPublished = false;               // guarded by keymapMutex
  int wakePipe[2] = {-1, -1};
  std::thread thread;
  bool running = false;  // main thread only

  // The tap thread's own; set up by start() before the thread exists.
  Handler handler;
  Display* display = nullptr;
  X11ErrorTrap::Registration trap;  // a refused request of the tap is logged
  Window root = 0;
  Window markWindow = 0;  // never mapped: each change of its markAtom property is one mark
  Atom markAtom = 0;
  int xiOpcode = 0;
  QSet<int> xtestDevices;                     // slave keyboards of XTest: where posted keys come from
  QList<int> masterKeyboards;                 // the grabs are set on each
  std::array<quint16, 256> codeForKeycode{};  // X keycode -> key code, noKeyCode when unnamed
  std::array<unsigned, 5> maskForFlag{};      // modifier mask bits of command, shift, option, control, fn
  std::bitset<256> held;                      // X keycodes down, from the raw events
  // The raw event handled last: the same event can come twice, through a grab and through the
  // root window's selection.
  struct RawStamp {
    int type = 0;
    int detail = -1;
    int sourceId = 0;
    Time time = 0;
    bool operator==(const RawStamp&) const = default;
  } lastRaw;
  // The handler's answers to each key's last raw press and release, for the grabbed device
  // event that follows the raw one. A repeat keeps the answer of its press.
  std::bitset<256> swallowPress;
  std::bitset<256> swallowRelease;
  QList<int> grabbedKeycodes;
  // The keyboard grab of each master keyboard while a swallowed key is held: activated by a
  // passive grab on the root window at the key's press, then moved onto the window that has
  // the input focus (see holdGrabOnFocus).
  struct HeldGrab {
    Window window = 0;          // where the grab is now: the root or the focus window
    int activatingKeycode = -1; // the key whose press activated it; its release ends it
  };
  QHash<int, HeldGrab> heldGrabs;
  // What the handler posted for a press that may activate the root grab, held back until the
  // grab has moved onto the focus window: the app reads the focused application's selection
  // as soon as a dictation starts, and the focus must be back by then.
  std::optional<MainQueue::Hold> pressPosts;

  bool open(QString* whyNot);
  void close();
  void loadKeymap();
  void run();
  void handlePendingEvents();
  void reachedMark();
  void callAfterPending();
  void drainWakePipe();
  void applyGrabs();
  void ungrabAll();
  void handleRaw(const XIRawEvent* raw, bool press);
  void handleGrabbedEvent(const XIDeviceEvent* event, bool press);
  bool holdGrabOnFocus(const XIDeviceEvent* event);
  static void grabbedEventMask(unsigned char* bits);
  quint64 heldFlags() const;
};

bool X11KeyEventTap::Impl::open(QString* whyNot) {
  auto fail = [&](const QString& reason) {
    if (whyNot) *whyNot = reason;
    close();
    return false;
  };
  // The connection is used by one thread at a time (opened here, read by the tap thread,
  // closed after it ended); libX11 1.8 initialises its locks itself, older ones need this.
  XInitThreads();
  display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
  if (!display) return fail(QStringLiteral("no X display can be opened"));
  trap = X11ErrorTrap::Registration(display, QStringLiteral("key tap"), lcTap(), X11ErrorTrap::Errors::unexpected);
  int event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error))
    return fail(QStringLiteral("the X server lacks the XInput extension"));
  // 2.1 and later deliver raw events whatever grab is active.
  int major = 2, minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
    return fail(QStringLiteral("the X server lacks XInput 2.1"));
  int xtestEvent = 0, xtestError = 0, xtestMajor = 0, xtestMinor = 0;
  if (!XTestQueryExtension(display, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor))
    return fail(QStringLiteral("the X server lacks the XTEST extension"));
  root = DefaultRootWindow(display);

  unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(maskBits, XI_RawKeyPress);
  XISetMask(maskBits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, int(sizeof maskBits), maskBits};
  XISelectEvents(display, root, &mask, 1);

  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  markWindow = XCreateWindow(display, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &attributes);
  markAtom = XInternAtom(display, "_LORVANE_KEY_TAP_MARK", False);

  int count = 0;
  xtestDevices.clear();
  masterKeyboards.clear();
  swallowPress.reset();
  swallowRelease.reset();
  if (XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count)) {
    for (int i = 0; i < count; ++i) {
      if (devices[i].use == XISlaveKeyboard && QByteArray(devices[i].name).contains("XTEST"))
        xtestDevices.insert(devices[i].deviceid);
      if (devices[i].use == XIMasterKeyboard) masterKeyboards.append(devices[i].deviceid);
    }
    XIFreeDeviceInfo(devices);
  }
  loadKeymap();
  // Keys already down when the tap starts count as held, so the first flags are right.
  char keys[32] = {};
  XQueryKeymap(display, keys);
  for (int kc = 0; kc < 256; ++kc) held[size_t(kc)] = (keys[kc / 8] >> (kc % 8)) & 1;
  XSync(display, False);
  return true;
}

void X11KeyEventTap::Impl::close() {
  markConnection.reset();
  if (!display) return;
  XCloseDisplay(display);  // also releases every grab of this connection, and the mark window
  trap.reset();
  display = nullptr;
  markWindow = 0;
}

void X11KeyEventTap::Impl::loadKeymap() {
  codeForKeycode.fill(noKeyCode);
  int minKeycode = 0, maxKeycode = 0;
  XDisplayKeycodes(display, &minKeycode, &maxKeycode);
  for (int kc = minKeycode; kc <= maxKeycode && kc < 256; ++kc) {
    const KeySym keysym = XkbKeycodeToKeysym(display, KeyCode(kc), 0, 0);
    if (const auto code = X11KeyMap::keyCodeForKeysym(keysym)) codeForKeycode[size_t(kc)] = *code;
  }
  {
    std::lock_guard guard(keymapMutex);
    publishedCodes = codeForKeycode;
    keymapPublished = true;
  }
  // Which modifier mask bits each flag's keys set: a key binding is grabbed for every state
  // in which its flags are held.
  maskForFlag.fill(0);
  static constexpr quint64 flags[5] = {KeyFlags::command, KeyFlags::shift, KeyFlags::option, KeyFlags::control,
                                       KeyFlags::function};
  if (XModifierKeymap* modmap = XGetModifierMapping(display)) {
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int i = 0; i < modmap->max_keypermod; ++i) {
        const KeyCode kc = modmap->modifiermap[modifier * modmap->max_keypermod + i];
        if (kc == 0) continue;
        const auto info = modifierInfo(codeForKeycode[kc]);
        if (!info) continue;
        for (size_t f = 0; f < 5; ++f)
          if (flags[f] == info->generic) maskForFlag[f] |= 1u << modifier;
      }
    }
    XFreeModifiermap(modmap);
  }
}

quint64 X11KeyEventTap::Impl::heldFlags() const {
  quint64 flags = 0;
  for (size_t kc = 0; kc < 256; ++kc) {
    if (!held[kc]) continue;
    if (const auto info = modifierInfo(codeForKeycode[kc])) flags |= info->generic | info->side;
  }
  return flags;
}

void X11KeyEventTap::Impl::ungrabAll() {
  XIGrabModifiers any{int(XIAnyModifier), 0};
  for (int kc : std::as_const(grabbedKeycodes))
    for (int keyboard : std::as_const(masterKeyboards)) XIUngrabKeycode(display, keyboard, kc, root, 1, &any);
  grabbedKeycodes.clear();
}

void X11KeyEventTap::Impl::applyGrabs() {
  QList<GrabbedKey> wanted;
  {
    std::lock_guard guard(commandMutex);
    wanted = wantedGrabs;
    grabsChanged = false;
  }
  ungrabAll();
  static constexpr quint64 flags[4] = {KeyFlags::command, KeyFlags::shift, KeyFlags::option, KeyFlags::control};
  unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
  grabbedEventMask(maskBits);
  XIEventMask mask{XIAllMasterDevices, int(sizeof maskBits), maskBits};
  for (const GrabbedKey& key : std::as_const(wanted)) {
    // A shortcut that needs Fn never fires here: X11 does not report the Fn key.
    if (key.keyCode == KeyCodes::function || (key.requiredFlags & KeyFlags::function)) continue;
    // Every modifier state in which the key's flags are held, Num Lock and Caps Lock included.
    QList<XIGrabModifiers> states;
    for (int state = 0; state < 256; ++state) {
      bool fits = true;
      for (size_t f = 0; f < 4; ++f) {
        // A flag whose keys set no modifier bit cannot be seen in the state: any state fits.
        if ((key.requiredFlags & flags[f]) && maskForFlag[f] && !(unsigned(state) & maskForFlag[f])) fits = false;
      }
      if (fits) states.append(XIGrabModifiers{state, 0});
    }
    for (int kc = 0; kc < 256; ++kc) {
      if (codeForKeycode[size_t(kc)] != key.keyCode || grabbedKeycodes.contains(kc)) continue;
      grabbedKeycodes.append(kc);
      for (int keyboard : std::as_const(masterKeyboards)) {
        QList<XIGrabModifiers> tried = states;
        const int failed = XIGrabKeycode(display, keyboard, kc, root, XIGrabModeSync, XIGrabModeAsync, False, &mask,
                                         int(tried.size()), tried.data());
        if (failed != 0)
          qCWarning(lcTap) << "another program holds a grab on X keycode" << kc << "in" << failed
                           << "modifier states; that shortcut's key may also reach the focused window";
      }
    }
  }
  XSync(display, False);
  grabSetsApplied.fetch_add(1, std::memory_order_acq_rel);
}

void X11KeyEventTap::Impl::grabbedEventMask(unsigned char* bits) {
  // A grab hands this connection the key events while it is active, raw ones included: the
  // server gives a client that grabbed passively its raw events through the grab only. (One
  // that grabbed actively gets them through the root window's selection as well: handleRaw
  // drops the second copy.)
  XISetMask(bits, XI_KeyPress);
  XISetMask(bits, XI_KeyRelease);
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
}

void X11KeyEventTap::Impl::drainWakePipe() {
  char buffer[64];
  while (read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

void X11KeyEventTap::Impl::handleRaw(const XIRawEvent* raw, bool press) {
  const int kc = raw->detail;
  if (kc < 0 || kc > 255) return;
  const RawStamp stamp{press ? XI_RawKeyPress : XI_RawKeyRelease, kc, raw->sourceid, raw->time};
  if (stamp == lastRaw) return;
  lastRaw = stamp;
  const bool wasHeld = held[size_t(kc)];
  held[size_t(kc)] = press;
  const quint16 code = codeForKeycode[size_t(kc)];
  // A held key repeats as presses without releases; the flag says so, and a press of a key
  // already down is one too (a keyboard whose repeats lack the flag).
  const bool repeat = press && ((raw->flags & XIKeyRepeat) || wasHeld);
  if (!repeat) (press ? swallowPress : swallowRelease)[size_t(kc)] = false;
  if (code == noKeyCode) return;  // no shortcut can name this key

  const bool isModifier = modifierInfo(code).has_value() || code == capsLockCode;
  if (isModifier && repeat) return;  // a held modifier changes no flags

  KeyEvent event;
  event.type = isModifier ? KeyEventType::flagsChanged : (press ? KeyEventType::keyDown : KeyEventType::keyUp);
  event.keyCode = code;
  event.flags = heldFlags();
  event.isAutoRepeat = repeat;
  event.isSynthetic = xtestDevices.contains(raw->sourceid) && SyntheticInput::isPostingRecently();
  if (press && !repeat && heldGrabs.isEmpty() && grabbedKeycodes.contains(kc) && !pressPosts) pressPosts.emplace();
  const bool swallow = handler ? handler(event) : false;
  if (!swallow) pressPosts.reset();  // nothing to wait for: the key goes on to the window
  // The repeats of a swallowed key stay with the grab, those of a passed key go on: a key held
  // for a shortcut (F5 held to talk) must not repeat into the focused window.
  if (!repeat) (press ? swallowPress : swallowRelease)[size_t(kc)] = swallow;
}

bool X11KeyEventTap::Impl::holdGrabOnFocus(const XIDeviceEvent* event) {
  // A grab whose window is not the focus window takes the focus away from it for as long as
  // it lasts: the focus window gets FocusOut (mode Grab), GTK and Qt drop their focus, and
  // the application that the user is dictating into shows no focused element, no selection.
  // A grab on the focus window itself keeps it there: taking this connection's grab from the
  // root window onto it hands the window a FocusIn (mode Grab) right after the FocusOut of the
  // press, and the toolkits count the window as focused for the rest of the hold; ending it
  // leaves the focus where it is. (No passive grab can spare the window that first FocusOut:
  // the server sends it whenever one activates.) The grab is still this connection's, so the
  // keys typed meanwhile and the held key's repeats and release come here as before and are
  // decided the same way. Without a focus window (None, PointerRoot) the root grab stays.
  Window focus = 0;
  if (XIGetFocus(display, event->deviceid, &focus) != Success) return false;
  if (focus == 0 || focus == PointerRoot || focus == root) return false;  // the root grab serves
  unsigned char maskBits[XIMaskLen(XI_LASTEVENT)] = {};
  grabbedEventMask(maskBits);
  XIEventMask mask{event->deviceid, int(sizeof maskBits), maskBits};
  // Synchronous as the root grab was, so that each key is decided before it goes anywhere.
  const Status grabbed = XIGrabDevice(display, event->deviceid, focus, event->time, 0, XIGrabModeSync,
                                      XIGrabModeAsync, False, &mask);
  if (grabbed != GrabSuccess) {
    qCDebug(lcTap) << "the held key's grab stays on the root window: the focus window refused it," << grabbed;
    return false;
  }
  heldGrabs[event->deviceid].window = focus;
  // The new grab starts frozen; the next key event comes here and freezes it again.
  XIAllowEvents(display, event->deviceid, XISyncDevice, event->time);
  return true;
}

void X11KeyEventTap::Impl::handleGrabbedEvent(const XIDeviceEvent* event, bool press) {
  // A grab froze the keyboard at this event, and its raw event came first and was decided
  // (server repeats have no raw event: they take the answer of their key's press). Swallowed:
  // the grab stays and freezes again at the next key event, which comes here the same way.
  // Passed: the event is replayed to the focused window as if there were no grab, and the
  // grab ends (a swallowed key still held then releases into the focused window).
  auto releasePosts = qScopeGuard([this] { pressPosts.reset(); });
  const bool valid = event->detail >= 0 && event->detail < 256;
  const bool swallow = valid && (press ? swallowPress : swallowRelease)[size_t(event->detail)];
  const int device = event->deviceid;
  auto held = heldGrabs.find(device);
  // An event through the root window's passive grab while a grab is noted elsewhere: the noted
  // one has ended without this connection (its window went away); this press starts anew.
  if (held != heldGrabs.end() && event->event != held->window) {
    heldGrabs.erase(held);
    held = heldGrabs.end();
  }
  if (!swallow) {
    XIAllowEvents(display, device, XIReplayDevice, event->time);
    if (held != heldGrabs.end()) heldGrabs.erase(held);
    return;
  }
  if (held == heldGrabs.end()) {
    // The passive grab activated at this press (a release cannot activate one).
    if (!press) {
      XIAllowEvents(display, device, XISyncDevice, event->time);
      return;
    }
    held = heldGrabs.insert(device, HeldGrab{root, event->detail});
    if (holdGrabOnFocus(event)) return;
    XIAllowEvents(display, device, XISyncDevice, event->time);
    return;
  }
  if (!press && event->detail == held->activatingKeycode) {
    // The held key is up: the passive grab on the root window would end here by itself, a
    // grab moved onto the focus window is ended by hand.
    if (held->window == root)
      XIAllowEvents(display, device, XISyncDevice, event->time);
    else
      XIUngrabDevice(display, device, event->time);
    heldGrabs.erase(held);
    return;
  }
  XIAllowEvents(display, device, XISyncDevice, event->time);
}

void X11KeyEventTap::Impl::handlePendingEvents() {
  while (XPending(display) > 0) {  // also flushes what this thread sent
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == GenericEvent && event.xcookie.extension == xiOpcode && XGetEventData(display, &event.xcookie)) {
      const int type = event.xcookie.evtype;
      if (type == XI_RawKeyPress || type == XI_RawKeyRelease)
        handleRaw(static_cast<const XIRawEvent*>(event.xcookie.data), type == XI_RawKeyPress);
      else if (type == XI_KeyPress || type == XI_KeyRelease)
        handleGrabbedEvent(static_cast<const XIDeviceEvent*>(event.xcookie.data), type == XI_KeyPress);
      XFreeEventData(display, &event.xcookie);
    } else if (event.type == PropertyNotify && event.xproperty.window == markWindow &&
               event.xproperty.atom == markAtom) {
      reachedMark();
    } else if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      if (event.xmapping.request != MappingPointer) {
        loadKeymap();
        std::lock_guard guard(commandMutex);
        grabsChanged = true;
      }
    }
  }
}

void X11KeyEventTap::Impl::reachedMark() {
  std::function<void()> done;
  {
    std::lock_guard guard(commandMutex);
    if (afterPending.isEmpty()) return;
    done = afterPending.takeFirst();
  }
  done();
}

void X11KeyEventTap::Impl::callAfterPending() {
  QList<std::function<void()>> waiting;
  {
    std::lock_guard guard(commandMutex);
    waiting.swap(afterPending);
  }
  for (const std::function<void()>& done : std::as_const(waiting)) done();
}

void X11KeyEventTap::Impl::run() {
  applyGrabs();
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
  while (!stopRequested.load(std::memory_order_acquire)) {
    handlePendingEvents();
    // A held press whose grabbed event is not here yet (or never comes: another program's
    // grab took it) waits no longer.
    pressPosts.reset();
    bool regrab;
    {
      std::lock_guard guard(commandMutex);
      regrab = grabsChanged;
    }
    if (regrab) {
      applyGrabs();
      continue;
    }
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    wakeUps.fetch_add(1, std::memory_order_relaxed);
    if (fds[1].revents & POLLIN) drainWakePipe();
    if (fds[0].revents & (POLLERR | POLLHUP)) {
      qCWarning(lcTap) << "the X connection of the key tap closed";
      break;
    }
  }
  pressPosts.reset();
  ungrabAll();
  XSync(display, False);
}

X11KeyEventTap::X11KeyEventTap(QByteArray displayName) : d(std::make_unique<Impl>()) {
  d->displayName = std::move(displayName);
}

X11KeyEventTap::~X11KeyEventTap() { stop(); }

bool X11KeyEventTap::start(Handler handler, QString* whyNot) {
  if (d->running) return true;
  if (!d->open(whyNot)) {
    qCInfo(lcTap) << "the X11 key tap is unavailable:" << (whyNot ? *whyNot : QString());
    return false;
  }
  if (pipe2(d->wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (whyNot) *whyNot = QStringLiteral("no wake-up pipe");
    d->close();
    return false;
  }
  d->handler = std::move(handler);
  // Without it, afterPendingEvents has no mark to set and answers at once.
  d->markConnection = X11ErrorTrap::OwnedDisplay(d->displayName, QStringLiteral("key tap mark"), lcTap(),
                                                 X11ErrorTrap::Errors::unexpected);
  d->stopRequested.store(false, std::memory_order_release);
  d->wakeUps.store(0, std::memory_order_relaxed);
  d->grabSetsApplied.store(0, std::memory_order_relaxed);
  d->thread = std::thread([impl = d.get()] {
    pthread_setname_np(pthread_self(), "shortcut-tap");  // the kernel keeps 15 characters
    impl->run();
  });
  d->running = true;
  return true;
}

void X11KeyEventTap::stop() {
  if (!d->running) return;
  d->stopRequested.store(true, std::memory_order_release);
  const char wake = 'q';
  (void)!write(d->wakePipe[1], &wake, 1);
  d->thread.join();
  d->close();
  d->callAfterPending();  // the marks the thread did not get to: with the tap gone, nothing is in flight
  ::close(d->wakePipe[0]);
  ::close(d->wakePipe[1]);
  d->wakePipe[0] = d->wakePipe[1] = -1;
  d->handler = nullptr;
  d->running = false;
}

void X11KeyEventTap::setGrabbedKeys(const QList<GrabbedKey>& keys) {
  {
    std::lock_guard guard(d->commandMutex);
    if (d->wantedGrabs == keys) return;
    d->wantedGrabs = keys;
    d->grabsChanged = true;
  }
  if (d->running) {
    const char wake = 'g';
    (void)!write(d->wakePipe[1], &wake, 1);
  }
}

void X11KeyEventTap::afterPendingEvents(std::function<void()> done) {
  if (!d->running || !d->markConnection) {
    done();
    return;
  }
  {
    std::lock_guard guard(d->commandMutex);
    d->afterPending.append(std::move(done));
  }
  const long mark = 1;
  XChangeProperty(d->markConnection.get(), d->markWindow, d->markAtom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&mark), 1);
  // Once the server has taken the change, any key typed from now on comes after the mark.
  XSync(d->markConnection.get(), False);
}

std::optional<quint16> X11KeyEventTap::keyCodeForNativeScanCode(quint32 nativeScanCode) const {
  std::lock_guard guard(d->keymapMutex);
  if (!d->keymapPublished || nativeScanCode >= d->publishedCodes.size()) return std::nullopt;
  const quint16 code = d->publishedCodes[nativeScanCode];
  if (code == noKeyCode) return std::nullopt;
  return code;
}

quint64 X11KeyEventTap::wakeUps() const { return d->wakeUps.load(std::memory_order_relaxed); }

quint64 X11KeyEventTap::grabSetsApplied() const { return d->grabSetsApplied.load(std::memory_order_acquire); }
