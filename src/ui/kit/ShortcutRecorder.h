#pragma once
// The control that records one shortcut from the keyboard: a button showing the binding that
// listens, once clicked, for the next key combination or lone modifier key, and a button that
// clears the binding.
//
// While recording, an application-wide event filter takes every key press, shortcut override
// and modifier release, so no other control and no in-app shortcut sees them; key releases of
// ordinary keys pass. Qt reports modifier keys as presses and releases: together they stand for
// the modifier changes the shortcut logic works with. Keys are named by the code the key tap
// reports, through the backend, so a recorded binding matches what the tap will later see.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "core/shortcuts/ShortcutModels.h"

class QPushButton;
class QToolButton;
class ShortcutBackend;

class ShortcutRecorder final : public QWidget {
  Q_OBJECT

 public:
  explicit ShortcutRecorder(ShortcutBackend& backend, QWidget* parent = nullptr);
  // Ends a recording under way: capture mode must not outlive the control.
  ~ShortcutRecorder() override;

  // The binding shown; setting it from outside changes the display only.
  const ShortcutBinding& binding() const { return binding_; }
  void setBinding(const ShortcutBinding& binding);

  // Called with true when recording starts and false when it ends; hosts turn the backend's
  // capture mode on and off with it.
  std::function<void(bool)> onCaptureStateChanged;
  // Called with the new binding whenever the control replaces it (recorded or cleared).
  std::function<void(const ShortcutBinding&)> onBindingChanged;
  // Called after the binding was replaced by a recording or cleared.
  std::function<void()> onCapture;

  bool isRecording() const { return recording_; }
  bool needsModifier() const { return needsModifier_; }
  // The main button's text.
  QString labelText() const;

  // Starting ends any other recorder's recording first: two recordings would turn capture
  // mode off under each other.
  void start();
  void stop();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // The clear button's symbol is tinted with the palette: a new scheme tints it again.
  void changeEvent(QEvent* event) override;

 private:
  void handleKeyDown(quint16 keyCode);
  void handleFlagsChanged(quint16 keyCode, bool pressed);
  void capture(const ShortcutBinding& binding);
  void clear();
  void refresh();

  ShortcutBackend& backend_;
  ShortcutBinding binding_ = ShortcutBinding::disabled();
  bool recording_ = false;
  bool needsModifier_ = false;
  // The modifier keys held now, in press order; decides a key binding's modifiers.
  QList<quint16> pressedModifierKeyCodes_;
  // Every modifier key pressed since the gesture began, in press order: a modifier-only
  // gesture records all of them, not just the ones still held at the last release.
  QList<quint16> gestureModifierKeyCodes_;
  QPushButton* button_ = nullptr;
  QToolButton* clearButton_ = nullptr;

  static QPointer<ShortcutRecorder> active_;
};
