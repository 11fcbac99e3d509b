#pragma once
// Keyboard events in the shortcut logic's own terms: macOS virtual key codes and the
// device-independent flag bits (Command 0x100000, Shift 0x20000, Option 0x80000,
// Control 0x40000, Fn 0x800000). Side bits as the other platform's device-dependent flags:
// left Control 0x1, left Shift 0x2, right Shift 0x4, left Command 0x8, right Command 0x10,
// left Option 0x20, right Option 0x40, right Control 0x2000. Stored shortcuts keep this
// format on every desktop; each backing translates its own key codes into it.
#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <optional>

enum class KeyEventType { keyDown, keyUp, flagsChanged, tapDisabled };

struct KeyEvent {
  KeyEventType type = KeyEventType::keyDown;
  quint16 keyCode = 0;
  // The generic flags and side bits of the modifier keys held once this event has happened.
  quint64 flags = 0;
  bool isAutoRepeat = false;
  // Posted by this app itself (typing, paste and copy chords): never a shortcut.
  bool isSynthetic = false;
};

namespace KeyFlags {
constexpr quint64 command = 0x100000, shift = 0x20000, option = 0x80000, control = 0x40000, function = 0x800000;
constexpr quint64 leftControl = 0x1, leftShift = 0x2, rightShift = 0x4, leftCommand = 0x8, rightCommand = 0x10,
                  leftOption = 0x20, rightOption = 0x40, rightControl = 0x2000;
constexpr quint64 deviceSideMask =
    leftControl | leftShift | rightShift | leftCommand | rightCommand | leftOption | rightOption | rightControl;
constexpr quint64 genericMask = command | shift | option | control | function;
}  // namespace KeyFlags

// The key codes of the modifier keys, of Caps Lock, which sets no flag of its own here, and of F5,
// the preset key that stands alone.
namespace KeyCodes {
constexpr quint16 rightCommand = 54, leftCommand = 55, leftShift = 56, capsLock = 57, leftOption = 58, leftControl = 59,
                  rightShift = 60, rightOption = 61, rightControl = 62, function = 63;
constexpr quint16 f5 = 96;
}  // namespace KeyCodes

// A modifier key: its key code, the generic flag it sets and its side bit (0 for Fn, which has
// one key only).
struct ModifierKey {
  quint16 keyCode;
  quint64 generic;
  quint64 side;
};

// Every modifier key, by ascending key code: the one table of which codes are modifiers and
// which flags each one sets.
inline constexpr std::array<ModifierKey, 9> modifierKeys{{
    {KeyCodes::rightCommand, KeyFlags::command, KeyFlags::rightCommand},
    {KeyCodes::leftCommand, KeyFlags::command, KeyFlags::leftCommand},
    {KeyCodes::leftShift, KeyFlags::shift, KeyFlags::leftShift},
    {KeyCodes::leftOption, KeyFlags::option, KeyFlags::leftOption},
    {KeyCodes::leftControl, KeyFlags::control, KeyFlags::leftControl},
    {KeyCodes::rightShift, KeyFlags::shift, KeyFlags::rightShift},
    {KeyCodes::rightOption, KeyFlags::option, KeyFlags::rightOption},
    {KeyCodes::rightControl, KeyFlags::control, KeyFlags::rightControl},
    {KeyCodes::function, KeyFlags::function, 0},
}};

// The table's entry for a key code; none for a key that is not a modifier (Caps Lock included).
constexpr const ModifierKey* findModifierKey(quint16 keyCode) {
  for (const ModifierKey& key : modifierKeys)
    if (key.keyCode == keyCode) return &key;
  return nullptr;
}

// A key whose press the shortcut logic may swallow: the key code, and the generic flags
// (KeyFlags::command ...) that must all be held for it to be claimed. A backing that can only
// swallow what it grabbed beforehand (X11) grabs exactly these; the others ignore the list.
struct GrabbedKey {
  quint16 keyCode = 0;
  quint64 requiredFlags = 0;
  bool operator==(const GrabbedKey&) const = default;
};

// Delivers every key event of the user's keyboards on a thread of its own; the handler, called
// on that thread, answers true to swallow the event (it never reaches the focused application)
// or false to pass it on unchanged.
class KeyEventTap {
 public:
  using Handler = std::function<bool(const KeyEvent&)>;
  virtual ~KeyEventTap() = default;
  // Starts the tap thread; false with a reason when keyboard events cannot be watched.
  virtual bool start(Handler handler, QString* whyNot) = 0;
  // Ends the thread and releases whatever it holds; once it returns, the handler is never
  // called again. Safe to call when not started.
  virtual void stop() = 0;
  // Re-arms after the system disabled the tap (no-op where that cannot happen). Any thread.
  virtual void reenable() {}
  // Replaces the set of keys the handler may want to swallow. Any time, main thread.
  virtual void setGrabbedKeys(const QList<GrabbedKey>& keys) { Q_UNUSED(keys) }
  // The key code the handler would be given for a key the window system names by its native
  // scan code (what Qt's key events carry); none for a key no shortcut can name, and always
  // none while the tap's keymap is not loaded. Main thread.
  virtual std::optional<quint16> keyCodeForNativeScanCode(quint32 nativeScanCode) const {
    Q_UNUSED(nativeScanCode)
    return std::nullopt;
  }
  // Calls done once the handler has been given every key event that the window system had
  // reported before this call. A window's key event and the tap's report of the same key
  // travel apart, and the tap's may come later: what the app decides on the window's event
  // (a shortcut recorder that has its key) must not reach back to keys the tap has still to
  // read. On the tap thread, or right here where there is nothing in flight (the tap is not
  // running). A tap stopped before it got there calls done in stop(). Main thread.
  virtual void afterPendingEvents(std::function<void()> done) { done(); }
};
