#pragma once
// The accessibility interface over AT-SPI2 (libatspi).
//
// libatspi is process-wide state and not thread-safe, so every call into it runs on one
// thread of its own, with its own GLib main context; callers on any thread hand their work
// over and wait for it (no lock is held while an application answers), for one second at
// most on the main thread and a few seconds on any other: an application that does not answer
// makes the call fail, not the caller freeze, and the calls after it fail at once until the
// thread is free again. Text offsets of
// Qt applications are UTF-16 units, those of every other toolkit code points; both are
// converted to UTF-16 here.
//
// This process's own tree is never queried: its accessibility bridge answers on the main
// thread, which may be the one waiting.
#include <functional>

#include "core/platform/Accessibility.h"

class AtspiAccessibility : public Accessibility {
 public:
  // The process of the desktop's active window (from the window manager), when known; when
  // its application is on the bus, the focus is searched there only, so that a stale "active"
  // flag elsewhere cannot win.
  using ActiveProcess = std::function<std::optional<qint64>()>;

  explicit AtspiAccessibility(ActiveProcess activeProcess = {});
  ~AtspiAccessibility() override;

  // The accessibility bus answers and accessibility is switched on there.
  bool isTrusted() override;
  // Switches accessibility on for the desktop; applications started before that moment
  // expose their tree only after a restart.
  void promptForTrust() override;
  // The focused element inside the active window of the desktop.
  AccessibleElementPtr focusedElement() override;
  AccessibleElementPtr applicationElement(qint64 pid) override;
  QString focusedWindowTitle(qint64 pid) override;

 private:
  ActiveProcess activeProcess_;
};
