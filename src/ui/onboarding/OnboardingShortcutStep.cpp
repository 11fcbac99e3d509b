#include "ui/onboarding/OnboardingShortcutStep.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/model/AppModel.h"
#include "core/shortcuts/ShortcutBackend.h"
#include "core/shortcuts/StandaloneKey.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/ShortcutRecorder.h"
#include "ui/kit/WaveformView.h"
#include "ui/onboarding/OnboardingControls.h"

using namespace Onboarding;

namespace Onboarding {

bool usesFn(const ShortcutBinding& binding) {
  if (!binding.isEnabled()) return false;
  return binding.keyCode == KeyCodes::function || binding.modifiers.contains(ShortcutModifiers::function);
}

bool showsFnNote(const ShortcutConfiguration& configuration) {
  return usesFn(configuration.hold) || usesFn(configuration.toggle);
}

QString fnNoteText(quint16 standaloneKey) {
  return QStringLiteral(
             "X11 never reports the Fn key, so a shortcut that uses Fn never fires. Click it and press "
             "another key, such as ") +
         StandaloneKey::inSentence(standaloneKey) + u'.';
}

QString testStatus(bool isRecording, const QString& transcript, const ShortcutConfiguration& configuration) {
  if (isRecording) return QStringLiteral("Listening — say something.");
  if (!transcript.isEmpty()) return QStringLiteral("Heard: ") + transcript;
  const QString off = QStringLiteral("Activation is off — start dictation from the tray icon.");
  if (configuration.isDisabled()) return off;
  const ShortcutBinding& hold = configuration.hold;
  const ShortcutBinding& toggle = configuration.toggle;
  // X11 never reports Fn: a binding that uses it would leave the user pressing a key in vain.
  if (hold.isEnabled() && !usesFn(hold))
    return QStringLiteral("Hold ") + hold.displayName() + QStringLiteral(" to try it.");
  if (toggle.isEnabled() && !usesFn(toggle))
    return QStringLiteral("Press ") + toggle.displayName() + QStringLiteral(" to try it.");
  if (usesFn(hold) || usesFn(toggle)) return QStringLiteral("Choose a key other than Fn to try it.");
  // Only paste again is on: nothing on this step starts a dictation.
  return off;
}

}  // namespace Onboarding

OnboardingShortcutStep::OnboardingShortcutStep(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* stack = settingsColumn(this, OnboardingMetrics::bodySpacing);

  auto* shortcuts = new SettingsCard;
  shortcuts->addWidget(shortcutRow(QStringLiteral("Hold to talk"), QStringLiteral("Speak while the keys are down."),
                                   ShortcutRole::hold));
  shortcuts->addWidget(new SettingsDivider);
  shortcuts->addWidget(shortcutRow(QStringLiteral("Tap to toggle"),
                                   QStringLiteral("Press once to start, again to stop."), ShortcutRole::toggle));
  stack->addWidget(shortcuts);

  fnNote_ = note(fnNoteText(standaloneKey()), QStringLiteral("info.circle"));
  fnNote_->setObjectName(QStringLiteral("fnNote"));
  stack->addWidget(fnNote_);

  auto* tryIt = new SettingsCard;
  tryIt_ = tryIt;
  tryIt_->setObjectName(QStringLiteral("tryIt"));
  auto* tryContent = new QWidget(tryIt);
  tryIt->addWidget(tryContent);
  auto* tryRow = settingsRow(tryContent, 13, SettingsMetrics::rowPadding);
  meter_ = new WaveformView(nullptr, model_.platform().scheduler.get());
  meter_->setFixedSize(meterSize);
  tryRow->addWidget(meter_, 0, Qt::AlignVCenter);
  status_ = new Onboarding::Text(QString(), 12, QFont::Normal, secondaryText(), true);
  status_->setObjectName(QStringLiteral("testStatus"));
  tryRow->addWidget(status_, 1, Qt::AlignVCenter);
  stack->addWidget(tryIt_);

  connect(&model_, &AppModel::shortcutConfigurationChanged, this, [this] {
    updateBindings();
    updateStatus();
  });
  connect(&model_, &AppModel::isRecordingChanged, this, [this] {
    updateMeter();
    updateStatus();
  });
  connect(&model_, &AppModel::finalizedTextChanged, this, &OnboardingShortcutStep::updateStatus);
  connect(&model_, &AppModel::volatileTextChanged, this, &OnboardingShortcutStep::updateStatus);
  // A new level repaints the meter only; nothing of the step is laid out again.
  connect(&model_, &AppModel::levelChanged, this, &OnboardingShortcutStep::updateMeter);
  connect(&model_, &AppModel::levelsChanged, this, &OnboardingShortcutStep::updateMeter);

  updateBindings();
  updateMeter();
  updateStatus();
}

OnboardingShortcutStep::~OnboardingShortcutStep() {
  for (ShortcutRecorder* recorder : recorders_) recorder->stop();
}

ShortcutRecorder* OnboardingShortcutStep::recorder(ShortcutRole role) const {
  return role == ShortcutRole::toggle ? recorders_[1] : recorders_[0];
}

bool OnboardingShortcutStep::isRecording() const {
  return recorders_[0]->isRecording() || recorders_[1]->isRecording();
}

QString OnboardingShortcutStep::testStatus() const {
  return Onboarding::testStatus(model_.isRecording(), model_.finalizedText() + model_.volatileText(),
                                model_.shortcutConfiguration());
}

QWidget* OnboardingShortcutStep::shortcutRow(const QString& title, const QString& detail, ShortcutRole role) {
  auto* row = new QWidget;
  auto* layout = settingsRow(row, 12, SettingsMetrics::rowPadding);
  layout->addLayout(titleAndDetail(title, detail));
  layout->addStretch(1);
  layout->addSpacing(SettingsMetrics::rowControlGap);

  auto* recorder = new ShortcutRecorder(model_.shortcuts());
  recorder->setObjectName(role == ShortcutRole::hold ? QStringLiteral("holdRecorder")
                                                     : QStringLiteral("toggleRecorder"));
  // A click leaves the focus on the view: a dictation typing into this window presses nothing.
  for (QAbstractButton* button : recorder->findChildren<QAbstractButton*>()) button->setFocusPolicy(Qt::TabFocus);
  // The model outlives the step; the recorder may stop while this step is being destroyed.
  AppModel* model = &model_;
  recorder->onCaptureStateChanged = [model](bool on) { model->shortcuts().setCaptureMode(on); };
  recorder->onBindingChanged = [this, role](const ShortcutBinding& binding) {
    if (role == ShortcutRole::hold)
      setHoldBinding(binding);
    else
      setToggleBinding(binding);
  };
  recorder->onCapture = [model] {
    model->applyActivation();
    model->refreshPermissions();
  };
  layout->addWidget(recorder);
  recorders_[role == ShortcutRole::hold ? 0 : 1] = recorder;
  return row;
}

ShortcutBinding OnboardingShortcutStep::holdBinding() const { return model_.shortcutConfiguration().hold; }
ShortcutBinding OnboardingShortcutStep::toggleBinding() const { return model_.shortcutConfiguration().toggle; }
void OnboardingShortcutStep::setHoldBinding(const ShortcutBinding& binding) {
  writeBinding(ShortcutRole::hold, binding);
}
void OnboardingShortcutStep::setToggleBinding(const ShortcutBinding& binding) {
  writeBinding(ShortcutRole::toggle, binding);
}

void OnboardingShortcutStep::writeBinding(ShortcutRole role, const ShortcutBinding& binding) {
  model_.setShortcutConfiguration(model_.shortcutConfiguration().replacing(role, binding));
  model_.applyActivation();
  model_.persistPreferences();
}

void OnboardingShortcutStep::updateBindings() {
  recorders_[0]->setBinding(holdBinding());
  recorders_[1]->setBinding(toggleBinding());
  const bool fnNote = showsFnNote(model_.shortcutConfiguration());
  // The layout may have changed since the step was built; the note names a key free on it now.
  if (fnNote) fnNote_->label()->setText(fnNoteText(standaloneKey()));
  fnNote_->setVisible(fnNote);
}

quint16 OnboardingShortcutStep::standaloneKey() const {
  return StandaloneKey::suggested(model_.platform().keyboardLayout.get());
}

void OnboardingShortcutStep::updateMeter() {
  meter_->setParams(WaveformParams::of({.count = meterBars, .spacing = 2, .minHeight = 2.5}, model_.levels(),
                                       model_.level(), !model_.isRecording()));
}

void OnboardingShortcutStep::updateStatus() {
  const QString text = testStatus();
  if (status_->text() != text) status_->setText(text);
}
