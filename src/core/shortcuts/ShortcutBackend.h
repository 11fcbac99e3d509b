#pragma once
// Watches every keyboard event through the platform's key tap, which runs on a thread of its
// own: for each key-down, key-up and modifier change it asks the matcher whether the event
// belongs to a shortcut, swallows what the matcher claims and hands the shortcut edges to the
// main thread. Created once by the model and kept for the whole run.
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>

#include "core/platform/KeyEvents.h"
#include "core/shortcuts/ShortcutMatcher.h"
#include "core/shortcuts/ShortcutModels.h"

class ShortcutBackend final : public QObject {
  Q_OBJECT

 public:
  // The text onTapUnavailable carries when the keyboard cannot be watched.
  static QString tapUnavailableMessage();

  explicit ShortcutBackend(std::shared_ptr<KeyEventTap> keyEventTap, QObject* parent = nullptr);
  // Stops the tap thread and releases its grabs before the fields go.
  ~ShortcutBackend() override;

  // Set once on the main thread before the tap starts. onEvent runs on the main queue, one
  // work item per edge; the other two run synchronously inside ensureTap().
  std::function<void(ShortcutEvent)> onEvent;
  std::function<void(const QString&)> onTapUnavailable;
  std::function<void(bool)> onTapStatusChanged;

  // Main thread. True when the tap is active; starts it when it is not.
  bool ensureTap();
  void stopTap();
  // Main thread. While on, every key event passes untouched and nothing is matched. Switched
  // off, it still covers the key events the tap has not read yet (see
  // KeyEventTap::afterPendingEvents).
  void setCaptureMode(bool on);
  // Main thread. The key code the tap reports for a key Qt names by its native scan code (the
  // X keycode on X11); none for a key no shortcut can name.
  std::optional<quint16> keyCodeForNativeScanCode(quint32 nativeScanCode) const;
  // Main thread.
  void update(const ShortcutConfiguration& configuration);

  bool isTapActive() const { return tapActive_; }

  // The keys a configuration may swallow, for the tap's grabs.
  static QList<GrabbedKey> grabbedKeys(const ShortcutConfiguration& configuration);

 private:
  // On the tap thread; true to swallow the event.
  bool process(const KeyEvent& event);

  bool tapActive_ = false;                                                  // main thread only
  ShortcutMatcher matcher_{ShortcutConfiguration::defaultConfiguration()};  // lock_
  bool captureMode_ = false;                                                // lock_
  // Both lock_: switched off and waiting for the tap to catch up; how often it was switched.
  bool captureEnding_ = false;
  quint64 captureChanges_ = 0;
  std::mutex lock_;  // never held while logging, posting, stopping the thread or calling back
  // The platform's tap: it owns the thread, its connection and the wake-up that stops it.
  std::shared_ptr<KeyEventTap> keyEventTap_;
  bool tapThread_ = false;  // main thread only: the tap thread was started and not yet stopped
  // Set on the main thread while the tap is installed; read by the tap thread without the lock.
  std::atomic<KeyEventTap*> tap_{nullptr};
};
