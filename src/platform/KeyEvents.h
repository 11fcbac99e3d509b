#pragma once
// Keyboard events in the shortcut logic's own terms: macOS virtual key codes and the
// device-independent flag bits (Command 0x100000, Shift 0x20000, Option 0x80000,
// Control 0x40000, Fn 0x800000). Side bits as the other platform's device-dependent flags:
// left Control 0x1, left Shift 0x2, right Shift 0x4, left Command 0x8, right Command 0x10,
// left Option 0x20, right Option 0x40, right Control 0x2000.
#include <QtGlobal>
#include <functional>

enum class KeyEventType { keyDown, keyUp, flagsChanged, tapDisabled };

struct KeyEvent {
  KeyEventType type = KeyEventType::keyDown;
  quint16 keyCode = 0;
  quint64 flags = 0;
  bool isAutoRepeat = false;
  bool isSynthetic = false;  // posted by this app itself
};

namespace KeyFlags {
constexpr quint64 command = 0x100000, shift = 0x20000, option = 0x80000, control = 0x40000, function = 0x800000;
constexpr quint64 leftControl = 0x1, leftShift = 0x2, rightShift = 0x4, leftCommand = 0x8, rightCommand = 0x10,
                  leftOption = 0x20, rightOption = 0x40, rightControl = 0x2000;
constexpr quint64 deviceSideMask = leftControl | leftShift | rightShift | leftCommand | rightCommand | leftOption |
                                   rightOption | rightControl;
}  // namespace KeyFlags

// Delivers every key event on its own thread; the handler answers true to swallow it.
class KeyEventTap {
 public:
  using Handler = std::function<bool(const KeyEvent&)>;
  virtual ~KeyEventTap() = default;
  // Starts the tap thread; false with a reason when keyboard events cannot be watched.
  virtual bool start(Handler handler, QString* whyNot) = 0;
  virtual void stop() = 0;
  // Re-arms after the system disabled the tap (no-op where that cannot happen).
  virtual void reenable() {}
  // The set of key codes whose presses the handler may want to swallow.
  virtual void setGrabbedKeys(const QList<QPair<quint16, quint64>>& keysWithModifiers) { Q_UNUSED(keysWithModifiers) }
};

