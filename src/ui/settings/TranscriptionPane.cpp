#include "ui/settings/TranscriptionPane.h"

#include <QVBoxLayout>

#include "core/model/AppModel.h"
#include "core/pipeline/ContextProfile.h"
#include "core/pipeline/SpeechEngine.h"
#include "ui/kit/SettingsContainers.h"

std::pair<QString, SettingsStatusPill::Tone> TranscriptionPane::contextPill(const AppModel& model) {
  if (!model.hasContext()) return {QStringLiteral("Waiting for dictation"), SettingsStatusPill::Tone::neutral};
  const QString profile = label(model.activeProfile());
  const QString name = model.targetApp() ? model.targetApp()->localizedName : QString();
  if (name.isEmpty()) return {profile, SettingsStatusPill::Tone::accent};
  return {name + QStringLiteral(" · ") + profile, SettingsStatusPill::Tone::accent};
}

QString TranscriptionPane::languageNote(Language chosen, const QList<Language>& recognised,
                                       bool providerTranscriptionActive) {
  const QString used = QStringLiteral("Used by dictation and by provider transcription. ");
  if (recognised.isEmpty())
    return used + QStringLiteral("No language is recognised on this computer: each needs provider transcription.");
  QStringList names;
  for (const Language language : recognised) names << label(language);
  const QString list = names.size() == 1 ? names.first()
                                         : names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
                                               QStringLiteral(" and ") + names.last();
  if (recognised.contains(chosen))
    return used + QStringLiteral("Recognised on this computer: ") + list +
           QStringLiteral(". Other languages need provider transcription.");
  return used + label(chosen) + QStringLiteral(" needs provider transcription") +
         (providerTranscriptionActive ? QStringLiteral(", which is on") : QStringLiteral(" (turn it on under AI)")) +
         QStringLiteral(". Recognised on this computer: ") + list + QStringLiteral(".");
}

TranscriptionPane::TranscriptionPane(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* column = settingsPaneColumn(this, new SettingsPaneHeader(
      QStringLiteral("Transcription"), QStringLiteral("Language, cleanup, and how text adapts to the app you’re in."),
      nullptr, this));

  auto* recognition = new SettingsGroup(
      QStringLiteral("Recognition"), QStringLiteral("waveform"),
      QStringLiteral("Cleanup rewrites filler, spoken punctuation and self-corrections with fixed rules, so it can "
                     "never add words you didn’t say. Say “new paragraph”, “new line” or “bullet point” to lay text "
                     "out."),
      this);
  SettingsMenu::Options languages;
  for (const Language language : allLanguages) languages.append({QVariant::fromValue(language), label(language)});
  auto* languageMenu =
      new SettingsMenu(languages, {&model_, &AppModel::language, &AppModel::setLanguage, &AppModel::languageChanged},
                       185, [this] { model_.persistPreferences(); });
  languageMenu->setObjectName(QStringLiteral("languageMenu"));
  languageMenu->setAccessibleName(QStringLiteral("Language"));
  for (const Language language : allLanguages)
    if (model_.engine().onDeviceLocale(toRaw(language))) recognised_.append(language);
  auto* languageRow = new SettingsRow(QStringLiteral("Language"),
                                      QStringLiteral("Used by dictation and by provider transcription."), nullptr,
                                      languageMenu);
  languageNote_ = languageRow->subtitle();
  languageNote_->setObjectName(QStringLiteral("languageNote"));
  recognition->card()->addWidget(languageRow);
  recognition->card()->addWidget(new SettingsDivider);
  auto* cleanup = new SettingsSegmentedControl(
      {{QVariant::fromValue(CleanMode::off), QStringLiteral("Off (raw)")},
       {QVariant::fromValue(CleanMode::rules), QStringLiteral("Rules (instant)")}},
      {&model_, &AppModel::cleanMode, &AppModel::setCleanMode, &AppModel::cleanModeChanged});
  cleanup->setObjectName(QStringLiteral("cleanupControl"));
  cleanup->setFixedWidth(215);
  recognition->card()->addWidget(new SettingsRow(
      QStringLiteral("Cleanup"), QStringLiteral("Fixed rules rewrite filler and self-corrections."), nullptr, cleanup));
  column->addWidget(recognition);

  auto* context = new SettingsGroup(
      QStringLiteral("Context"), QStringLiteral("app.badge"),
      QStringLiteral("Code and Terminal skip capitalization and the final period, and accept spoken symbols like "
                     "“open brace”, “pipe”, or “double equals”. Detection happens locally when dictation starts."),
      this);
  SettingsMenu::Options modes;
  for (const ContextMode mode : allContextModes()) modes.append({QVariant::fromValue(mode), label(mode)});
  auto* modeMenu = new SettingsMenu(
      modes, {&model_, &AppModel::contextMode, &AppModel::setContextMode, &AppModel::contextModeValueChanged}, 185,
      [this] { model_.contextModeChanged(); });
  modeMenu->setObjectName(QStringLiteral("contextModeMenu"));
  modeMenu->setAccessibleName(QStringLiteral("Mode"));
  context->card()->addWidget(new SettingsRow(
      QStringLiteral("Mode"), QStringLiteral("Auto looks at the frontmost app, and the tab title in browsers."),
      nullptr, modeMenu));
  context->card()->addWidget(new SettingsDivider);
  pill_ = new SettingsStatusPill(QString(), SettingsStatusPill::Tone::neutral);
  pill_->setObjectName(QStringLiteral("contextPill"));
  context->card()->addWidget(new SettingsRow(QStringLiteral("Right now"),
                                             QStringLiteral("Detected from the last frontmost app."), nullptr, pill_));
  column->addWidget(context);

  connect(&model_, &AppModel::cleanModeChanged, this, &TranscriptionPane::cleanModeChanged);
  for (auto signal : {&AppModel::hasContextChanged, &AppModel::targetAppChanged, &AppModel::activeProfileChanged})
    connect(&model_, signal, this, &TranscriptionPane::refreshPill);
  refreshPill();
  connect(&model_, &AppModel::languageChanged, this, &TranscriptionPane::refreshLanguageNote);
  connect(&model_, &AppModel::aiStateChanged, this, &TranscriptionPane::refreshLanguageNote);
  refreshLanguageNote();
}

void TranscriptionPane::refreshLanguageNote() {
  languageNote_->setText(languageNote(model_.language(), recognised_, model_.providerTranscriptionActive()));
}

void TranscriptionPane::cleanModeChanged() {
  // As the other controls: a change while the pane is shown, whoever made it, saves; the save
  // comes first so that the transcript cleaned again matches what is stored.
  if (!isVisible()) return;
  model_.persistPreferences();
  model_.refreshCleaned();
}

void TranscriptionPane::refreshPill() {
  const auto [text, tone] = contextPill(model_);
  pill_->setText(text);
  pill_->setTone(tone);
}
