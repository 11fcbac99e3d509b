#include "ui/settings/ActivationPane.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/AppModel.h"
#include "core/platform/KeyEvents.h"
#include "core/platform/Workspace.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "core/shortcuts/StandaloneKey.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsTheme.h"
#include "ui/kit/ShortcutRecorder.h"

namespace {

struct RoleTexts {
  QString title;
  QString subtitle;
};

RoleTexts texts(ShortcutRole role) {
  switch (role) {
    case ShortcutRole::hold: return {QStringLiteral("Hold to Talk"), QStringLiteral("Speak while the keys are down.")};
    case ShortcutRole::toggle:
      return {QStringLiteral("Tap to Toggle"), QStringLiteral("Press once to start, again to stop.")};
    case ShortcutRole::copyAgain: break;
  }
  return {QStringLiteral("Paste Again"), QStringLiteral("Re-paste the last dictation.")};
}

}  // namespace

QString ActivationPane::shortcutsNote(const ShortcutConfiguration& configuration, quint16 standaloneKey) {
  if (!configuration.conflictingRoles().isEmpty())
    return QStringLiteral("Those shortcuts overlap, so both would fire at once. Change one of them.");
  // X11 never reports Fn: the hint names a key that works by itself and types nothing on this layout.
  return QStringLiteral("Click a shortcut, then press the keys you want. Esc cancels, Delete clears. ") +
         ShortcutKeyNames::name(standaloneKey) + QStringLiteral(" works as a standalone key.");
}

QString ActivationPane::fnKeyAdvice(quint16 standaloneKey) {
  const QString keys = standaloneKey == KeyCodes::f5 ? ShortcutKeyNames::name(KeyCodes::f5)
                                                     : ShortcutKeyNames::name(standaloneKey) + QStringLiteral(" or ") +
                                                           ShortcutKeyNames::name(KeyCodes::f5);
  return QStringLiteral("X11 never reports the Fn key, so a shortcut on it never fires. Record another key, such as ") +
         keys + u'.';
}

ActivationPane::ActivationPane(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* column = settingsPaneColumn(this, new SettingsPaneHeader(
      QStringLiteral("Activation"), QStringLiteral("Choose the keys that start and stop dictation."), nullptr, this));

  shortcuts_ = new SettingsGroup(QStringLiteral("Shortcuts"), QStringLiteral("command"),
                                 shortcutsNote(model_.shortcutConfiguration(), standaloneKey()), this);
  for (const ShortcutRole role : allShortcutRoles) {
    if (role != ShortcutRole::hold) shortcuts_->card()->addWidget(new SettingsDivider);
    shortcuts_->card()->addWidget(shortcutRow(role));
  }
  column->addWidget(shortcuts_);

  auto* fnKey = new SettingsGroup(QStringLiteral("Fn key"), QStringLiteral("key"), std::nullopt, this);
  auto* openKeyboard = new QPushButton(QStringLiteral("Open Keyboard"));
  openKeyboard->setObjectName(QStringLiteral("openKeyboardButton"));
  openKeyboard->setFont(SettingsTheme::font(11, QFont::Normal, openKeyboard));
  openKeyboard->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(openKeyboard, &QPushButton::clicked, this, &ActivationPane::openKeyboardSettings);
  fnAdvice_ =
      new SettingsRow(QStringLiteral("X11 doesn’t report Fn"), fnKeyAdvice(standaloneKey()), nullptr, openKeyboard);
  fnKey->card()->addWidget(fnAdvice_);
  column->addWidget(fnKey);

  connect(&model_, &AppModel::shortcutConfigurationChanged, this, &ActivationPane::refresh);
}

ShortcutRecorder* ActivationPane::recorder(ShortcutRole role) const { return recorders_[int(role)]; }

QWidget* ActivationPane::shortcutRow(ShortcutRole role) {
  auto* recorder = new ShortcutRecorder(model_.shortcuts());
  recorder->setObjectName(QStringLiteral("recorder.") + toRaw(role));
  recorder->setBinding(model_.shortcutConfiguration().binding(role));
  // The hooks hold the model alone: a recorder that ends its recording while the pane is
  // being destroyed still reaches them.
  AppModel* model = &model_;
  recorder->onCaptureStateChanged = [model](bool on) { model->shortcuts().setCaptureMode(on); };
  recorder->onBindingChanged = [model, role](const ShortcutBinding& binding) {
    model->setShortcutConfiguration(model->shortcutConfiguration().replacing(role, binding));
    model->applyActivation();
    model->persistPreferences();
  };
  recorder->onCapture = [model] {
    model->applyActivation();
    model->refreshPermissions();
  };
  recorders_[int(role)] = recorder;
  const RoleTexts t = texts(role);
  return new SettingsRow(t.title, t.subtitle, nullptr, recorder);
}

void ActivationPane::openKeyboardSettings() {
  // A desktop without a keyboard settings panel answers false; there is nothing else to open.
  if (model_.platform().workspace) model_.platform().workspace->openSettings(SettingsPanel::keyboard);
}

void ActivationPane::refresh() {
  const ShortcutConfiguration& configuration = model_.shortcutConfiguration();
  for (const ShortcutRole role : allShortcutRoles) recorders_[int(role)]->setBinding(configuration.binding(role));
  // The layout may have changed since the pane was built: both texts name a key free on it now.
  const quint16 key = standaloneKey();
  shortcuts_->note()->label()->setText(shortcutsNote(configuration, key));
  fnAdvice_->subtitle()->setText(fnKeyAdvice(key));
}

quint16 ActivationPane::standaloneKey() const {
  return StandaloneKey::suggested(model_.platform().keyboardLayout.get());
}
