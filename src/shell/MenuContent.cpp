#include "shell/MenuContent.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "core/model/AppModel.h"
#include "core/model/UpdateController.h"
#include "core/pipeline/ContextProfile.h"

namespace {

// A menu item's text treats "&" as a mnemonic marker; a user's text shows it as typed.
QString literal(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

QAction* addLine(QMenu& menu) {
  QAction* line = menu.addAction(QString());
  line->setEnabled(false);
  return line;
}

}  // namespace

MenuContent::MenuContent(AppModel& model, UpdateController& updater, std::function<void(const QString& id)> openWindow,
                         std::function<void()> quit, QObject* parent)
    : QObject(parent), model_(model), menu_(std::make_unique<QMenu>()) {
  QMenu& menu = *menu_;
  primary_ = menu.addAction(QString(), this, [this] { model_.toggleDictation(); });
  menu.addSeparator();
  activation_ = addLine(menu);
  context_ = addLine(menu);
  // Without it a failure would show nowhere: a dictation would silently do nothing.
  error_ = addLine(menu);
  generate_ = addLine(menu);
  menu.addSeparator();
  settings_ =
      menu.addAction(QStringLiteral("Settings…"), this, [openWindow] { openWindow(QStringLiteral("settings")); });
  onboarding_ = menu.addAction(QStringLiteral("Show Onboarding…"), this,
                               [openWindow] { openWindow(QStringLiteral("onboarding")); });
  updates_ = menu.addAction(QStringLiteral("Check for Updates…"), this, [&updater] { updater.checkForUpdates(); });
  quit_ = menu.addAction(QStringLiteral("Quit Lorvane"), this, [quit] { quit(); });
  // The desktop's own Quit key; Ctrl+Q where its theme names none.
  QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
  if (quitKeys.isEmpty()) quitKeys = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
  quit_->setShortcuts(quitKeys);

  for (auto signal :
       {&AppModel::isRecordingChanged, &AppModel::shortcutConfigurationChanged, &AppModel::contextModeValueChanged,
        &AppModel::hasContextChanged, &AppModel::activeProfileChanged, &AppModel::aiGenerateEnabledChanged,
        &AppModel::aiGenerateTriggerChanged, &AppModel::aiStateChanged, &AppModel::onboardingCompletedChanged,
        &AppModel::errorMessageChanged}) {
    connect(&model_, signal, this, &MenuContent::refresh);
  }
  refresh();
}

MenuContent::~MenuContent() = default;

QString MenuContent::primaryActionTitle(const AppModel& model) {
  return model.isRecording() ? QStringLiteral("Stop dictation") : QStringLiteral("Start dictation");
}

QString MenuContent::contextSummary(const AppModel& model) {
  if (const std::optional<ContextProfile> fixed = profile(model.contextMode()))
    return QStringLiteral("Context: ") + label(*fixed);
  if (!model.hasContext()) return QStringLiteral("Context: Auto");
  return QStringLiteral("Context: Auto · ") + label(model.activeProfile());
}

void MenuContent::refresh() {
  primary_->setText(primaryActionTitle(model_));
  activation_->setText(literal(QStringLiteral("Activation: ") + model_.shortcutConfiguration().summary()));
  context_->setText(contextSummary(model_));
  const std::optional<QString> error = model_.errorMessage();
  error_->setText(error ? literal(*error) : QString());
  error_->setVisible(error.has_value());
  generate_->setText(literal(QStringLiteral("Generate: say “") + model_.generateTriggerDisplay() +
                             QStringLiteral("” then an instruction")));
  generate_->setVisible(model_.aiGenerateEnabled() && model_.aiConfigured());
  onboarding_->setVisible(model_.onboardingCompleted());
}
