#include "ui/settings/PermissionsPane.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/model/AppModel.h"
#include "core/model/Permissions.h"
#include "core/model/Readiness.h"
#include "core/platform/Accessibility.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "ui/kit/SettingsButton.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"

namespace {

using Tone = SettingsStatusPill::Tone;

const QString keyboardDetail = QStringLiteral("Needed for global shortcuts.");
const QString keyboardFnOnlyDetail = QStringLiteral("X11 never reports the Fn key: choose another key in Activation.");

// Probes the microphone, then refreshes the model if it still exists. When the probe leaves
// the microphone missing, the desktop's sound settings open, where an input can be chosen,
// unless the pane has gone meanwhile.
QCoro::Task<> requestMicrophoneAccess(QPointer<AppModel> model, std::shared_ptr<AudioInput> input,
                                      QPointer<PermissionsPane> pane) {
  co_await Permissions::requestMicrophone(std::move(input));
  if (!model) co_return;
  model->refreshPermissions();
  if (pane && !model->microphoneGranted()) pane->openPrivacy(SettingsPanel::sound);
}

}  // namespace

// --- PermissionRow

PermissionRow::PermissionRow(const QString& title, const QString& detail, std::function<void()> grant,
                             std::function<void()> manage, QWidget* parent)
    : QWidget(parent), grant_(std::move(grant)), manage_(std::move(manage)) {
  pill_ = new SettingsStatusPill(QStringLiteral("Needed"), Tone::amber);
  button_ = new SettingsButton(QStringLiteral("Grant"), SettingsButton::Kind::bordered);
  QWidget* trailing = settingsControls({pill_, button_});
  // The flag read when the button was last drawn decides, so the action always matches its title.
  connect(button_, &QAbstractButton::clicked, this, [this] {
    const auto& action = granted_ ? manage_ : grant_;
    if (action) action();
  });
  auto* layout = settingsColumn(this);
  row_ = new SettingsRow(title, detail, nullptr, trailing, this);
  layout->addWidget(row_);
}

QString PermissionRow::detail() const { return row_->subtitle() ? row_->subtitle()->text() : QString(); }

void PermissionRow::setDetail(const QString& detail) {
  if (row_->subtitle() && row_->subtitle()->text() != detail) row_->subtitle()->setText(detail);
}

void PermissionRow::setGranted(bool granted) {
  granted_ = granted;
  pill_->setText(granted ? QStringLiteral("Granted") : QStringLiteral("Needed"));
  pill_->setTone(granted ? Tone::green : Tone::amber);
  button_->setText(granted ? QStringLiteral("Manage") : QStringLiteral("Grant"));
  button_->updateGeometry();
}

QAbstractButton* PermissionRow::button() const { return button_; }

// --- PermissionsPane

PermissionsPane::PermissionsPane(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), pill_(new SettingsStatusPill(QStringLiteral("Setup needed"), Tone::amber)) {
  auto* column = settingsPaneColumn(this, new SettingsPaneHeader(QStringLiteral("Permissions"),
                                           QStringLiteral("Lorvane needs the microphone and Accessibility to work."),
                                           pill_, this), SettingsMetrics::compactPaneSpacing);
  column->addSpacing(SettingsMetrics::compactSetOff);

  auto* access = new SettingsGroup(QStringLiteral("Access"), QStringLiteral("lock.shield"),
                                   QStringLiteral("Apps started before accessibility was turned on need a restart. If "
                                                  "you change a permission in your desktop\u2019s settings, relaunch "
                                                  "Lorvane afterwards."),
                                   this);
  microphone_ = permissionRow(
      QStringLiteral("Microphone"), QStringLiteral("Listens only while dictation is active."),
      [this] { grantMicrophone(); }, [this] { openPrivacy(SettingsPanel::sound); });
  accessibility_ = permissionRow(
      QStringLiteral("Accessibility"), QStringLiteral("Needed for inserting text at the cursor."),
      [this] { grantAccessibility(); }, [this] { openPrivacy(SettingsPanel::accessibility); });
  // Refreshing the permissions starts the tap when it is not running; a shortcut that cannot
  // fire here is changed in Activation.
  keyboard_ = permissionRow(
      QStringLiteral("Keyboard"), keyboardDetail,
      [this] {
        if (Readiness::of(model_).activation == ActivationReadiness::fnOnly)
          model_.setRequestedSettingsPane(SettingsPane::activation);
        else
          model_.refreshPermissions();
      },
      [this] { openPrivacy(SettingsPanel::keyboard); });
  access->card()->addWidget(microphone_);
  access->card()->addWidget(new SettingsDivider);
  access->card()->addWidget(accessibility_);
  access->card()->addWidget(new SettingsDivider);
  access->card()->addWidget(keyboard_);
  column->addWidget(access);

  auto* after = new SettingsGroup(QStringLiteral("After changes"), QStringLiteral("power"), std::nullopt, this);
  recheck_ = new SettingsButton(QStringLiteral("Recheck"), SettingsButton::Kind::bordered);
  connect(recheck_, &QAbstractButton::clicked, this, [this] { model_.refreshPermissions(); });
  relaunch_ = new SettingsButton(QStringLiteral("Relaunch"), SettingsButton::Kind::bordered);
  connect(relaunch_, &QAbstractButton::clicked, this, [this] { model_.relaunch(); });
  after->card()->addWidget(new SettingsRow(
      QStringLiteral("Recheck permissions"),
      QStringLiteral("Refresh the status after changing them in your desktop\u2019s settings."), nullptr, recheck_));
  after->card()->addWidget(new SettingsDivider);
  after->card()->addWidget(new SettingsRow(QStringLiteral("Restart the app"),
                                           QStringLiteral("Applies permission changes immediately without touching "
                                                          "your settings."),
                                           nullptr, relaunch_));
  column->addWidget(after);

  Readiness::follow(model_, this, [this] { refresh(); });
  refresh();
}

PermissionRow* PermissionsPane::permissionRow(const QString& title, const QString& detail, std::function<void()> grant,
                                              std::function<void()> manage) {
  return new PermissionRow(title, detail, std::move(grant), std::move(manage), this);
}

bool PermissionsPane::keyboardGranted() const {
  const ActivationReadiness activation = Readiness::of(model_).activation;
  return activation == ActivationReadiness::ready || activation == ActivationReadiness::off;
}

bool PermissionsPane::allGranted() const { return Readiness::of(model_).ready(); }

QAbstractButton* PermissionsPane::recheckButton() const { return recheck_; }
QAbstractButton* PermissionsPane::relaunchButton() const { return relaunch_; }

void PermissionsPane::showEvent(QShowEvent* event) {
  refresh();
  QWidget::showEvent(event);
}

void PermissionsPane::refresh() {
  microphone_->setGranted(model_.microphoneGranted());
  accessibility_->setGranted(model_.accessibilityGranted());
  keyboard_->setGranted(keyboardGranted());
  keyboard_->setDetail(Readiness::of(model_).activation == ActivationReadiness::fnOnly ? keyboardFnOnlyDetail
                                                                                       : keyboardDetail);
  const bool all = allGranted();
  pill_->setText(all ? QStringLiteral("All granted") : QStringLiteral("Setup needed"));
  pill_->setTone(all ? Tone::green : Tone::amber);
}

void PermissionsPane::openPrivacy(SettingsPanel panel) {
  // A desktop without such a panel opens nothing; there is nothing more to tell.
  if (const auto& workspace = model_.platform().workspace) workspace->openSettings(panel);
}

void PermissionsPane::grantMicrophone() {
  requestMicrophoneAccess(QPointer<AppModel>(&model_), model_.platform().audioInput, QPointer<PermissionsPane>(this));
}

void PermissionsPane::grantAccessibility() {
  // Switching the bus on is what the desktop's trust prompt amounts to here.
  if (const auto& accessibility = model_.platform().accessibility; accessibility && !accessibility->isTrusted())
    accessibility->promptForTrust();
  model_.refreshPermissions();
  if (!model_.accessibilityGranted()) openPrivacy(SettingsPanel::accessibility);
}
