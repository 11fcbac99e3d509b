#include "core/shortcuts/ShortcutBackend.h"

#include <QStringList>

#include "core/platform/Log.h"
#include "core/platform/MainQueue.h"

namespace {
const char* typeName(KeyEventType type) {
  switch (type) {
    case KeyEventType::keyDown: return "keyDown";
    case KeyEventType::keyUp: return "keyUp";
    case KeyEventType::flagsChanged: return "flagsChanged";
    case KeyEventType::tapDisabled: return "tapDisabled";
  }
  return "unknown";
}

quint64 keyFlags(ShortcutModifiers modifiers) {
  quint64 flags = 0;
  if (modifiers.contains(ShortcutModifiers::command)) flags |= KeyFlags::command;
  if (modifiers.contains(ShortcutModifiers::control)) flags |= KeyFlags::control;
  if (modifiers.contains(ShortcutModifiers::option)) flags |= KeyFlags::option;
  if (modifiers.contains(ShortcutModifiers::shift)) flags |= KeyFlags::shift;
  if (modifiers.contains(ShortcutModifiers::function)) flags |= KeyFlags::function;
  return flags;
}
}  // namespace

QString ShortcutBackend::tapUnavailableMessage() {
  return QStringLiteral(
      "Keyboard access is required for the activation shortcut. Run Lorvane in an X11 session with the XInput2 "
      "and XTest extensions, then click Relaunch.");
}

ShortcutBackend::ShortcutBackend(std::shared_ptr<KeyEventTap> tap, QObject* parent)
    : QObject(parent), keyEventTap_(std::move(tap)) {
  if (keyEventTap_) keyEventTap_->setGrabbedKeys(grabbedKeys(ShortcutConfiguration::defaultConfiguration()));
}

ShortcutBackend::~ShortcutBackend() {
  // The tap thread calls into this object: it must be gone before the fields are.
  stopTap();
}

QList<GrabbedKey> ShortcutBackend::grabbedKeys(const ShortcutConfiguration& configuration) {
  QList<GrabbedKey> keys;
  for (const ShortcutBinding* binding : {&configuration.hold, &configuration.toggle, &configuration.copyAgain}) {
    GrabbedKey key;
    switch (binding->kind) {
      case ShortcutBindingKind::disabled: continue;
      // The key of a modifier-key binding is swallowed whatever else is held.
      case ShortcutBindingKind::modifierKey: key = {binding->keyCode, 0}; break;
      case ShortcutBindingKind::key: key = {binding->keyCode, keyFlags(binding->modifiers)}; break;
    }
    if (!keys.contains(key)) keys.append(key);
  }
  return keys;
}

bool ShortcutBackend::ensureTap() {
  if (tapActive_) return true;
  if (tapThread_) stopTap();
  QString whyNot;
  tap_.store(keyEventTap_.get(), std::memory_order_release);
  const bool started =
      keyEventTap_ && keyEventTap_->start([this](const KeyEvent& event) { return process(event); }, &whyNot);
  if (!started) {
    tap_.store(nullptr, std::memory_order_release);
    tapActive_ = false;
    if (onTapUnavailable) onTapUnavailable(tapUnavailableMessage());
    if (onTapStatusChanged) onTapStatusChanged(false);
    return false;
  }
  tapThread_ = true;
  tapActive_ = true;
  if (onTapStatusChanged) onTapStatusChanged(true);
  return true;
}

void ShortcutBackend::stopTap() {
  tap_.store(nullptr, std::memory_order_release);
  // Joins the tap thread; the lock is free, so an event in progress finishes first.
  if (tapThread_ && keyEventTap_) keyEventTap_->stop();
  tapThread_ = false;
  tapActive_ = false;
}

void ShortcutBackend::setCaptureMode(bool on) {
  quint64 ending = 0;
  {
    std::lock_guard guard(lock_);
    ++captureChanges_;
    if (on) {
      if (!captureMode_ || captureEnding_) matcher_.reset();
      captureMode_ = true;
      captureEnding_ = false;
      return;
    }
    if (!captureMode_ || captureEnding_) return;
    captureEnding_ = true;
    ending = captureChanges_;
  }
  // The recorder ends on the key events of its window; the tap may not have read its own
  // report of those keys yet. They were part of the recording, not a shortcut: capture mode
  // lasts until the tap has caught up with them.
  auto end = [this, ending] {
    std::lock_guard guard(lock_);
    if (captureChanges_ != ending) return;  // recording again since
    captureMode_ = false;
    captureEnding_ = false;
  };
  if (tapThread_ && keyEventTap_)
    keyEventTap_->afterPendingEvents(std::move(end));
  else
    end();
}

void ShortcutBackend::update(const ShortcutConfiguration& configuration) {
  {
    std::lock_guard guard(lock_);
    matcher_.update(configuration);
  }
  if (keyEventTap_) keyEventTap_->setGrabbedKeys(grabbedKeys(configuration));
}

bool ShortcutBackend::process(const KeyEvent& event) {
  if (event.type == KeyEventType::tapDisabled) {
    if (KeyEventTap* installed = tap_.load(std::memory_order_acquire)) installed->reenable();
    return false;
  }
  // Auto-repeats never reach the matcher, whether or not the first press was swallowed.
  if (event.isAutoRepeat && (event.type == KeyEventType::keyDown || event.type == KeyEventType::keyUp)) return false;
  // The app's own typing and chords never start, stop or latch a dictation.
  if (event.isSynthetic) return false;

  std::unique_lock guard(lock_);
  if (captureMode_) return false;
  const ShortcutMatcher::ConsumeDecision decision = matcher_.handle(event.type, event.keyCode, event.flags);
  const QList<ShortcutEvent> edges = matcher_.drainEvents();
  guard.unlock();

  const bool consume = decision == ShortcutMatcher::ConsumeDecision::consume;
  // Only events that belong to a shortcut are logged: ordinary typing, also of a bound key
  // without its modifiers, never reaches the log.
  if (consume || !edges.isEmpty()) {
    QStringList names;
    for (ShortcutEvent edge : edges) names.append(caseName(edge));
    qCDebug(lcTap, "raw %s code=%lld flags=%llu decision=%s events=%s", typeName(event.type),
            static_cast<long long>(event.keyCode), static_cast<unsigned long long>(event.flags),
            qPrintable(caseName(decision)), qPrintable(names.join(QLatin1Char(','))));
  }
  // One work item per edge; the backend as context drops the item when it is gone.
  for (ShortcutEvent edge : edges) {
    MainQueue::post(this, [this, edge] {
      if (onEvent) onEvent(edge);
    });
  }
  return consume;
}

std::optional<quint16> ShortcutBackend::keyCodeForNativeScanCode(quint32 nativeScanCode) const {
  return keyEventTap_ ? keyEventTap_->keyCodeForNativeScanCode(nativeScanCode) : std::nullopt;
}
