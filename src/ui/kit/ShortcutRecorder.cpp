#include "ui/kit/ShortcutRecorder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

#include "core/platform/KeyEvents.h"
#include "core/shortcuts/ModifierKeyEventState.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/SettingsTheme.h"

QPointer<ShortcutRecorder> ShortcutRecorder::active_;

namespace {

constexpr quint16 escapeKey = 53, deleteKey = 51, forwardDeleteKey = 117;

// F5 to F12 and the other keys of 96 to 111 may stand alone; every other key needs a modifier.
bool recordableAlone(quint16 keyCode) { return (keyCode & 0xFFF0) == 0x60; }

std::optional<ShortcutPreset> presetFor(quint16 keyCode) {
  switch (keyCode) {
    case KeyCodes::function: return ShortcutPreset::fnKey;
    case KeyCodes::rightOption: return ShortcutPreset::rightOption;
    case KeyCodes::f5: return ShortcutPreset::f5;
    default: return std::nullopt;
  }
}

KeyCodeSet toSet(const QList<quint16>& codes) { return KeyCodeSet(codes.cbegin(), codes.cend()); }

}  // namespace

ShortcutRecorder::ShortcutRecorder(ShortcutBackend& backend, QWidget* parent) : QWidget(parent), backend_(backend) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  button_ = new QPushButton(this);
  button_->setMinimumWidth(140);
  clearButton_ = new QToolButton(this);
  clearButton_->setAutoRaise(true);
  clearButton_->setToolTip(QStringLiteral("Clear this shortcut"));
  clearButton_->setIconSize(QSize(16, 16));
  row->addWidget(button_, 0, Qt::AlignVCenter);
  row->addWidget(clearButton_, 0, Qt::AlignVCenter);
  row->addStretch();
  connect(button_, &QPushButton::clicked, this, [this] { recording_ ? stop() : start(); });
  connect(clearButton_, &QToolButton::clicked, this, &ShortcutRecorder::clear);
  refresh();
}

ShortcutRecorder::~ShortcutRecorder() { stop(); }

void ShortcutRecorder::setBinding(const ShortcutBinding& binding) {
  binding_ = binding;
  refresh();
}

QString ShortcutRecorder::labelText() const {
  if (recording_) return needsModifier_ ? QStringLiteral("Add a modifier…") : QStringLiteral("Press keys…");
  return binding_.displayName();
}

void ShortcutRecorder::start() {
  if (recording_) return;
  if (active_ && active_ != this) active_->stop();
  active_ = this;
  recording_ = true;
  needsModifier_ = false;
  pressedModifierKeyCodes_.clear();
  gestureModifierKeyCodes_.clear();
  qApp->installEventFilter(this);
  refresh();
  if (onCaptureStateChanged) onCaptureStateChanged(true);
}

void ShortcutRecorder::stop() {
  if (!recording_) return;
  recording_ = false;
  needsModifier_ = false;
  pressedModifierKeyCodes_.clear();
  gestureModifierKeyCodes_.clear();
  qApp->removeEventFilter(this);
  if (active_ == this) active_ = nullptr;
  refresh();
  if (onCaptureStateChanged) onCaptureStateChanged(false);
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (!recording_) return false;
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Accepted, so the shortcut map leaves the key alone; then dropped.
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool press = event->type() == QEvent::KeyPress;
      const std::optional<quint16> code = backend_.keyCodeForNativeScanCode(key->nativeScanCode());
      // X11 never reports Fn; a code claiming to be it is not recorded either.
      const bool known = code && *code != KeyCodes::function;
      if (known && ModifierKeyEventState::isModifierKeyCode(*code)) {
        if (!key->isAutoRepeat()) handleFlagsChanged(*code, press);
        return true;
      }
      if (!press) return false;
      // Caps Lock sets no modifier; a key without a code cannot be named by a shortcut.
      if (known && *code != KeyCodes::capsLock) handleKeyDown(*code);
      return true;
    }
    case QEvent::WindowDeactivate:
      // Leaving the window (Alt+Tab) hides the modifier releases that would end the gesture.
      if (watched == window()) stop();
      return false;
    default: return false;
  }
}

void ShortcutRecorder::hideEvent(QHideEvent* event) {
  stop();
  QWidget::hideEvent(event);
}

void ShortcutRecorder::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange && button_) refresh();
  QWidget::changeEvent(event);
}

void ShortcutRecorder::handleKeyDown(quint16 keyCode) {
  if (keyCode == escapeKey) {
    stop();
    return;
  }
  if (keyCode == deleteKey || keyCode == forwardDeleteKey) {
    clear();
    return;
  }
  const KeyCodeSet held = toSet(pressedModifierKeyCodes_);
  const ShortcutModifiers modifiers = ShortcutBinding::modifiersFor(held);
  if (modifiers.isEmpty() && !recordableAlone(keyCode)) {
    needsModifier_ = true;
    refresh();
    return;
  }
  ShortcutBinding recorded;
  recorded.keyCode = keyCode;
  recorded.keyDisplay = ShortcutKeyNames::name(keyCode);
  recorded.modifiers = modifiers;
  recorded.kind = ShortcutBindingKind::key;
  if (!held.isEmpty()) recorded.exactModifierKeyCodes = held;
  capture(recorded);
}

void ShortcutRecorder::handleFlagsChanged(quint16 keyCode, bool pressed) {
  if (pressed) {
    if (!pressedModifierKeyCodes_.contains(keyCode)) pressedModifierKeyCodes_.append(keyCode);
    if (!gestureModifierKeyCodes_.contains(keyCode)) gestureModifierKeyCodes_.append(keyCode);
    return;
  }
  // A key already held when recording began (Shift of a Shift-click) is not part of a gesture.
  if (!pressedModifierKeyCodes_.removeOne(keyCode)) return;
  if (!pressedModifierKeyCodes_.isEmpty()) return;
  const QList<quint16> gesture = gestureModifierKeyCodes_;
  ShortcutBinding recorded;
  recorded.keyCode = gesture.first();
  recorded.keyDisplay = ShortcutKeyNames::name(recorded.keyCode);
  recorded.modifiers = ShortcutBinding::modifiersFor(toSet(gesture.mid(1)));
  recorded.kind = ShortcutBindingKind::modifierKey;
  recorded.preset = presetFor(recorded.keyCode);
  recorded.exactModifierKeyCodes = toSet(gesture);
  capture(recorded);
}

void ShortcutRecorder::capture(const ShortcutBinding& binding) {
  stop();
  binding_ = binding;
  refresh();
  if (onBindingChanged) onBindingChanged(binding_);
  if (onCapture) onCapture();
}

void ShortcutRecorder::clear() { capture(ShortcutBinding::disabled()); }

void ShortcutRecorder::refresh() {
  button_->setText(labelText());
  clearButton_->setVisible(binding_.isEnabled());
  clearButton_->setIcon(
      SettingsSymbols::icon(QStringLiteral("xmark.circle.fill"), SettingsTheme::secondary(palette()), 16));
}
