#include "linux/XTestKeyEventPoster.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <atomic>
#include <optional>
#include <poll.h>

#include "core/platform/AppIdentity.h"
#include "core/platform/Log.h"
#include "core/platform/SyntheticInput.h"
#include "linux/LinuxHandles.h"

// X11 headers last: they define macros (Bool, Status) that Qt headers must not see.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace {
// Modifiers a held key sets; Lock and Num Lock are latched states, not held keys.
constexpr unsigned heldModifierMask = ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;
constexpr qsizetype borrowedKeyLimit = 64;
}  // namespace

XTestKeyEventPoster::XTestKeyEventPoster() : XTestKeyEventPoster(Timing{}) {}

XTestKeyEventPoster::XTestKeyEventPoster(Timing timing) : timing_(timing) {
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    qCWarning(lcPlatform, "key poster: cannot open the X display");
    return;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    qCWarning(lcPlatform, "key poster: the X server has no XTEST extension");
    XCloseDisplay(display_);
    display_ = nullptr;
    return;
  }
  // A window can go away between our asking for the focus and reading its class.
  trap_ =
      X11ErrorTrap::Registration(display_, QStringLiteral("key poster"), lcPlatform(), X11ErrorTrap::Errors::expected);
}

XTestKeyEventPoster::~XTestKeyEventPoster() {
  if (!display_) return;
  emptyLeftKeys();
  XSync(display_, False);
  XCloseDisplay(display_);
  trap_.reset();
}

std::optional<bool> XTestKeyEventPoster::readModifiersHeld() {
  XkbStateRec state{};
  if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return std::nullopt;
  return ((state.base_mods | state.latched_mods) & heldModifierMask) != 0;
}

bool XTestKeyEventPoster::modifiersUp() { return readModifiersHeld() == false; }

bool XTestKeyEventPoster::modifiersHeld() {
  if (!display_) return false;
  std::lock_guard lock(mutex_);
  // A state that cannot be read is no held key to wait for: posting then fails on its own.
  return readModifiersHeld().value_or(false);
}

bool XTestKeyEventPoster::focusedWindowIsTerminal() {
  Window window = 0;
  int revert = 0;
  XGetInputFocus(display_, &window, &revert);
  // The focus may rest on a child of the application's top-level window: walk up to the
  // first window that names its class.
  for (int depth = 0; window != None && window != PointerRoot && depth < 16; ++depth) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint)) {
      const LinuxHandles::Owned<char, XFree> instance(hint.res_name), wmClass(hint.res_class);
      LinuxAppIdentity identity;
      if (hint.res_name) identity.wmInstance = QString::fromLocal8Bit(hint.res_name);
      if (hint.res_class) identity.wmClass = QString::fromLocal8Bit(hint.res_class);
      return AppIdentity::isTerminal(identity);
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    const bool queried = XQueryTree(display_, window, &root, &parent, &children, &count);
    const LinuxHandles::Owned<Window, XFree> ownedChildren(children);
    if (!queried) break;
    if (parent == root) break;
    window = parent;
  }
  return false;
}

void XTestKeyEventPoster::discardEvents() {
  // The server tells every client of each layout change; nothing reads this connection's
  // events otherwise, so they would pile up for the life of the app.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
  }
}

void XTestKeyEventPoster::emptyLeftKeys() {
  if (leftFilled_.isEmpty()) return;
  for (const LeftKey& key : leftFilled_) {
    // Only while it still holds our keysym: the user may have chosen another layout since.
    int perKeycode = 0;
    KeySym* current = XGetKeyboardMapping(display_, static_cast<KeyCode>(key.keycode), 1, &perKeycode);
    const bool ours = current && perKeycode > 0 && current[0] == key.keysym;
    if (current) XFree(current);
    if (!ours) continue;
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display_, static_cast<int>(key.keycode), 2, none, 1);
  }
  leftFilled_.clear();
  XSync(display_, False);
}

void XTestKeyEventPoster::tap(unsigned keycode, bool withShift) {
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  if (withShift) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
  XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
  XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
  if (withShift) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
}

bool XTestKeyEventPoster::postChord(Chord chord) {
  if (!display_) return false;
  std::lock_guard lock(mutex_);
  // Posting with a modifier held would send another chord. A copy is asked for while the
  // dictation's own shortcut may still be held (a modifier key binding such as the right Alt
  // key) and is skipped; a paste comes once the caller has seen the keys go up.
  if (!modifiersUp()) {
    qCInfo(lcInsert, "key poster: a modifier key is held; %s",
           chord == Chord::copy ? "copy skipped" : "nothing posted");
    return false;
  }
  const bool terminal = focusedWindowIsTerminal();
  const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  const KeyCode key = XKeysymToKeycode(display_, chord == Chord::paste ? XK_v : XK_c);
  if (!control || !key || (terminal && !shift)) return false;
  SyntheticInput::Scope posting;
  XTestFakeKeyEvent(display_, control, True, CurrentTime);
  if (terminal) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, True, CurrentTime);
  XTestFakeKeyEvent(display_, key, False, CurrentTime);
  if (terminal) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
  XTestFakeKeyEvent(display_, control, False, CurrentTime);
  XSync(display_, False);
  discardEvents();
  return true;
}

// One burst: the layout's characters as they stand when it begins, the borrowed keys it
// has filled, and the lock on the connection. Borrowed keys are filled in batches, for the
// characters of the text still to come: the first batch, before the first key, holds as
// many of the text's characters as there are free keys, so most texts need one batch.
class XTestKeyEventPoster::Session : public TypingSession {
 public:
  Session(XTestKeyEventPoster& poster, std::unique_lock<std::mutex> lock, const QString& text)
      : poster_(poster), display_(poster.display_), lock_(std::move(lock)) {
    // The last burst's target has long read its keys when the user dictates again.
    poster_.emptyLeftKeys();
    // Caps Lock would change the case of every typed letter: off for the burst, then back.
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask)) {
      capsLocked_ = XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
      XSync(display_, False);
    }
    readLayout();
    for (char32_t codePoint : text.toUcs4()) upcoming_.append(keyCodePoint(codePoint));
    findPingableTarget();
    fillBatch(std::nullopt);
  }

  ~Session() override {
    if (!borrowed_.isEmpty()) {
      if (targetHasReadEverything()) {
        for (const Borrowed& key : borrowed_) setKeysym(key.keycode, NoSymbol);
      } else {
        for (const Borrowed& key : borrowed_)
          poster_.leftFilled_.append({key.keycode, xkb_utf32_to_keysym(key.codePoint)});
      }
    }
    if (target_) XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
    if (capsLocked_) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display_, False);
    poster_.discardEvents();
  }

  bool typeCharacter(const QString& grapheme) override {
    bool all = true;
    if (grapheme == QLatin1String("\r\n")) {  // one line break, one Return
      all = typeCodePoint(U'\r');
      advanceIf(U'\n');
    } else {
      for (char32_t codePoint : grapheme.toUcs4()) all = typeCodePoint(keyCodePoint(codePoint)) && all;
    }
    XFlush(display_);
    return all;
  }

 private:
  struct Placement {
    unsigned keycode = 0;
    bool shift = false;
  };
  struct Borrowed {
    unsigned keycode = 0;
    char32_t codePoint = 0;
  };

  // A line feed is typed as the Return key, which the layout gives as a carriage return.
  static char32_t keyCodePoint(char32_t codePoint) { return codePoint == U'\n' ? U'\r' : codePoint; }

  static bool isTypable(char32_t codePoint) {
    return codePoint >= 0x20 && !(codePoint >= 0x7f && codePoint < 0xa0) && codePoint <= 0x10ffff;
  }

  void readLayout() {
    XDisplayKeycodes(display_, &minKeycode_, &maxKeycode_);
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    XkbDescPtr xkb = XkbGetMap(display_, XkbAllClientInfoMask, XkbUseCoreKbd);
    int perKeycode = 0;
    const int count = maxKeycode_ - minKeycode_ + 1;
    KeySym* core = XGetKeyboardMapping(display_, static_cast<KeyCode>(minKeycode_), count, &perKeycode);
    for (int keycode = maxKeycode_; keycode > minKeycode_; --keycode) {
      bool empty = true;
      for (int i = 0; core && i < perKeycode; ++i)
        if (core[(keycode - minKeycode_) * perKeycode + i] != NoSymbol) empty = false;
      if (empty && spare_.size() < borrowedKeyLimit) spare_.append(static_cast<unsigned>(keycode));
    }
    for (int keycode = minKeycode_; xkb && keycode <= maxKeycode_; ++keycode) {
      for (bool shift : {false, true}) {
        unsigned consumed = 0;
        KeySym keysym = NoSymbol;
        const unsigned mods = XkbBuildCoreState(shift ? ShiftMask : 0, state.group);
        if (!XkbTranslateKeyCode(xkb, static_cast<KeyCode>(keycode), mods, &consumed, &keysym) || keysym == NoSymbol)
          continue;
        // Shift must be what picks the level, or the key types the same symbol either way.
        if (shift && !(consumed & ShiftMask)) continue;
        const uint32_t codePoint = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
        if (codePoint && !layout_.contains(codePoint))
          layout_.insert(codePoint, {static_cast<unsigned>(keycode), shift});
      }
    }
    if (core) XFree(core);
    if (xkb) XkbFreeKeyboard(xkb, 0, True);
  }

  void setKeysym(unsigned keycode, KeySym keysym) {
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, static_cast<int>(keycode), 2, both, 1);
  }

  // The top-level window that holds the focus, when it answers _NET_WM_PING. The focus may
  // rest on a child: the window that names the protocols is the application's.
  void findPingableTarget() {
    wmProtocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    netWmPing_ = XInternAtom(display_, "_NET_WM_PING", False);
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display_, &window, &revert);
    for (int depth = 0; window != None && window != PointerRoot && depth < 16; ++depth) {
      Atom* protocols = nullptr;
      int count = 0;
      if (XGetWMProtocols(display_, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
          if (protocols[i] == netWmPing_) target_ = window;
        if (protocols) XFree(protocols);
        break;
      }
      Window root = 0, parent = 0, *children = nullptr;
      unsigned childCount = 0;
      if (!XQueryTree(display_, window, &root, &parent, &children, &childCount)) break;
      if (children) XFree(children);
      if (parent == root) break;
      window = parent;
    }
    // The answer goes to the root window, to whoever listens for its structure changes.
    if (target_) XSelectInput(display_, DefaultRootWindow(display_), StructureNotifyMask | SubstructureNotifyMask);
  }

  // Whether the target has handled every event sent to it so far: the keys, and the layout
  // changes before them. An application handles its events in the order they came, and
  // answers a ping when it reaches it.
  bool targetHasReadEverything() {
    if (!target_) return false;
    static std::atomic<uint32_t> serial{1};
    const long token = static_cast<long>(serial.fetch_add(1));
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = target_;
    ping.xclient.message_type = wmProtocols_;
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(netWmPing_);
    ping.xclient.data.l[1] = token;
    ping.xclient.data.l[2] = static_cast<long>(target_);
    XSendEvent(display_, target_, False, NoEventMask, &ping);
    XFlush(display_);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
        if (event.type == ClientMessage && event.xclient.message_type == wmProtocols_ &&
            static_cast<Atom>(event.xclient.data.l[0]) == netWmPing_ &&
            (event.xclient.data.l[1] & 0xffffffffL) == (token & 0xffffffffL)) {
          qCDebug(lcPlatform, "key poster: the target answered a ping after %lld ms", waited.elapsed());
          return true;
        }
      }
      const qint64 left = poster_.timing_.pingTimeoutMs - waited.elapsed();
      if (left <= 0) {
        qCInfo(lcInsert, "key poster: the target window did not answer a ping");
        target_ = 0;  // hung: do not wait for it again in this burst
        XSelectInput(display_, DefaultRootWindow(display_), NoEventMask);
        return false;
      }
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left));
    }
  }

  void advanceIf(char32_t codePoint) {
    if (cursor_ < upcoming_.size() && upcoming_[cursor_] == codePoint) ++cursor_;
  }

  bool typeCodePoint(char32_t codePoint) {
    bool typed = false;
    if (auto found = layout_.constFind(codePoint); found != layout_.constEnd()) {
      poster_.tap(found->keycode, found->shift);
      typed = true;
    } else if (isTypable(codePoint) && xkb_utf32_to_keysym(codePoint) != XKB_KEY_NoSymbol) {
      if (const unsigned keycode = borrowedKeyFor(codePoint)) {
        poster_.tap(keycode, false);
        typed = true;
      }
    }
    advanceIf(codePoint);
    return typed;
  }

  unsigned keycodeOf(char32_t codePoint) const {
    for (const Borrowed& key : borrowed_)
      if (key.codePoint == codePoint) return key.keycode;
    return 0;
  }

  bool needsBorrowedKey(char32_t codePoint) const {
    return !layout_.contains(codePoint) && isTypable(codePoint) && xkb_utf32_to_keysym(codePoint) != XKB_KEY_NoSymbol;
  }

  unsigned borrowedKeyFor(char32_t codePoint) {
    if (const unsigned keycode = keycodeOf(codePoint)) return keycode;
    fillBatch(codePoint);
    return keycodeOf(codePoint);
  }

  // Fills borrowed keys for the character about to be typed, if any, then the next ones of
  // the text that need one.
  void fillBatch(std::optional<char32_t> first) {
    const qsizetype pool = spare_.size() + borrowed_.size();
    if (pool == 0) return;  // the layout leaves no key free
    QList<char32_t> batch;
    if (first) batch.append(*first);
    for (qsizetype i = cursor_; i < upcoming_.size() && batch.size() < pool; ++i) {
      const char32_t next = upcoming_[i];
      if (needsBorrowedKey(next) && !batch.contains(next)) batch.append(next);
    }
    qsizetype missing = 0;
    for (char32_t c : batch)
      if (!keycodeOf(c)) ++missing;
    if (missing == 0) return;
    if (missing > spare_.size()) {
      // Keys are given new keysyms: the target must have read their last presses first.
      if (!targetHasReadEverything()) {
        XSync(display_, False);
        QThread::msleep(static_cast<unsigned long>(poster_.timing_.unconfirmedRemapPauseMs));
      }
      for (qsizetype i = borrowed_.size() - 1; i >= 0; --i) {
        if (!batch.contains(borrowed_[i].codePoint)) spare_.append(borrowed_.takeAt(i).keycode);
      }
    }
    for (char32_t c : batch) {
      if (keycodeOf(c) || spare_.isEmpty()) continue;
      const unsigned keycode = spare_.takeFirst();
      setKeysym(keycode, xkb_utf32_to_keysym(c));
      borrowed_.append({keycode, c});
    }
    XSync(display_, False);
    // The layout change reaches the target before the keys that follow, and it reads the
    // layout again on handling it; its answer says it has done so.
    targetHasReadEverything();
  }

  XTestKeyEventPoster& poster_;
  struct _XDisplay* display_;
  std::unique_lock<std::mutex> lock_;
  SyntheticInput::Scope posting_;
  int minKeycode_ = 8, maxKeycode_ = 255;
  unsigned long target_ = 0;  // the focused window, when it answers pings
  Atom wmProtocols_ = 0, netWmPing_ = 0;
  QHash<uint32_t, Placement> layout_;
  QList<unsigned> spare_;     // empty keycodes not borrowed now
  QList<Borrowed> borrowed_;  // keys filled for this burst
  QList<char32_t> upcoming_;  // the text's code points as keys type them
  qsizetype cursor_ = 0;      // the next of them
  bool capsLocked_ = false;   // Caps Lock was on and is turned on again at the end
};

std::unique_ptr<TypingSession> XTestKeyEventPoster::beginTyping(const QString& text) {
  if (!display_) return nullptr;
  std::unique_lock lock(mutex_);
  if (!modifiersUp()) {
    qCInfo(lcInsert, "key poster: a modifier key is held; nothing posted");
    return nullptr;
  }
  return std::make_unique<Session>(*this, std::move(lock), text);
}
