#include "ui/settings/PrivacyPane.h"

#include <QVBoxLayout>

#include "core/model/AppModel.h"
#include "ui/kit/SettingsButton.h"
#include "ui/kit/SettingsContainers.h"

namespace {

using Tone = SettingsStatusPill::Tone;

}  // namespace

PrivacyPane::PrivacyPane(AppModel& model, std::function<void(SettingsPane)> navigate, QWidget* parent)
    : QWidget(parent),
      model_(model),
      navigate_(std::move(navigate)),
      headerPill_(new SettingsStatusPill(QString(), Tone::accent)) {
  auto* column = settingsPaneColumn(this, new SettingsPaneHeader(QStringLiteral("Privacy"),
                                           QStringLiteral("What is stored locally, and what leaves your computer."),
                                           headerPill_, this));

  first_ = new SettingsGroup(firstGroupLabel(), QStringLiteral("shield"), std::nullopt, this);
  SettingsCard* kept = first_->card();
  kept->addWidget(new SettingsRow(QStringLiteral("Dictation history"),
                                  QStringLiteral("The text of each finished dictation, kept for recovery."), nullptr,
                                  new SettingsToggle({&model_, &AppModel::historyEnabled, &AppModel::setHistoryEnabled,
                                                      &AppModel::historyEnabledChanged},
                                                     [this](bool) { model_.persistPreferences(); })));
  kept->addWidget(new SettingsDivider);
  kept->addWidget(new SettingsRow(
      QStringLiteral("Review cleanup"),
      QStringLiteral("Appends raw and cleaned text to a file so you can compare them."), nullptr,
      new SettingsToggle(
          {&model_, &AppModel::captureDictations, &AppModel::setCaptureDictations, &AppModel::captureDictationsChanged},
          [this](bool) {
            model_.persistPreferences();
            model_.refreshCaptureStatus();
          })));
  kept->addWidget(new SettingsDivider);
  reveal_ = new SettingsButton(QStringLiteral("Reveal"), SettingsButton::Kind::bordered);
  connect(reveal_, &QAbstractButton::clicked, this, [this] { model_.revealCaptureFile(); });
  delete_ = new SettingsButton(QStringLiteral("Delete"), SettingsButton::Kind::bordered, SettingsColor::red);
  connect(delete_, &QAbstractButton::clicked, this, [this] { model_.clearCaptureFile(); });
  captureRow_ = new SettingsRow(QStringLiteral("Capture file"), model_.captureStatus(), nullptr,
                                settingsControls({reveal_, delete_}));
  kept->addWidget(captureRow_);
  kept->addWidget(new SettingsDivider);
  audioPill_ = new SettingsStatusPill(QString(), Tone::neutral);
  audioRow_ = new SettingsRow(QStringLiteral("Audio recordings"), audioText(), nullptr, audioPill_);
  kept->addWidget(audioRow_);
  column->addWidget(first_);

  second_ = new SettingsGroup(secondGroupLabel(), QStringLiteral("arrow.up.right"), std::nullopt, this);
  SettingsCard* sent = second_->card();
  aiPill_ = new SettingsStatusPill(QString(), Tone::neutral);
  requestRow_ = new SettingsRow(QStringLiteral("AI requests"), requestText(), nullptr, aiPill_);
  sent->addWidget(requestRow_);
  sent->addWidget(new SettingsDivider);
  providerPill_ = new SettingsStatusPill(QString(), Tone::neutral);
  manage_ = new SettingsButton(QStringLiteral("Manage"), SettingsButton::Kind::bordered);
  connect(manage_, &QAbstractButton::clicked, this, [this] {
    if (navigate_) navigate_(SettingsPane::ai);
  });
  providerRow_ =
      new SettingsRow(QStringLiteral("Provider"), providerText(), nullptr, settingsControls({providerPill_, manage_}));
  sent->addWidget(providerRow_);
  sent->addWidget(new SettingsDivider);
  sent->addWidget(new SettingsRow(QStringLiteral("Analytics and accounts"),
                                  QStringLiteral("No account, no telemetry, no third-party SDKs."), nullptr,
                                  new SettingsStatusPill(QStringLiteral("None"), Tone::neutral)));
  column->addWidget(second_);

  column->addWidget(new SettingsNote(QStringLiteral("Uninstalling keeps local data in your home folder. The keyring "
                                                    "item is removed from the AI screen."),
                                     QStringLiteral("info.circle"), this));

  connect(&model_, &AppModel::aiStateChanged, this, &PrivacyPane::refresh);
  // Whether the file exists has no signal: a new status is when it may have changed.
  connect(&model_, &AppModel::captureStatusChanged, this, &PrivacyPane::refreshCaptureFile);
  refresh();
  refreshCaptureFile();
}

QString PrivacyPane::providerName(AIProvider provider) {
  switch (provider) {
    case AIProvider::apple: return QStringLiteral("Apple Intelligence");
    case AIProvider::openAI: return QStringLiteral("OpenAI");
    case AIProvider::groq: return QStringLiteral("Groq");
    case AIProvider::ollama: return QStringLiteral("Ollama");
    case AIProvider::custom: break;
  }
  return QStringLiteral("Custom");
}

QString PrivacyPane::headerPillText() const {
  if (model_.providerTranscriptionActive()) return QStringLiteral("Local + provider audio");
  if (!model_.aiReady()) return QStringLiteral("Local first");
  if (model_.aiRunsOnDevice()) return QStringLiteral("On-device");
  return QStringLiteral("Local + API key");
}

QString PrivacyPane::firstGroupLabel() const {
  return model_.providerTranscriptionActive() ? QStringLiteral("On this computer and provider")
                                              : QStringLiteral("On this computer");
}

QString PrivacyPane::secondGroupLabel() const {
  return model_.aiRunsOnDevice() ? QStringLiteral("AI processing") : QStringLiteral("Leaves this computer");
}

QString PrivacyPane::audioText() const {
  if (model_.providerTranscriptionActive())
    return QStringLiteral("A temporary audio file is written, sent to ") + providerName(model_.aiProvider()) +
           QStringLiteral(", then deleted.");
  return QStringLiteral("Audio is transcribed in memory and discarded. It is never written to disk.");
}

QString PrivacyPane::audioPillText() const {
  return model_.providerTranscriptionActive() ? QStringLiteral("Temporary") : QStringLiteral("Not saved");
}

QString PrivacyPane::aiPillText() const {
  if (model_.providerTranscriptionActive()) return QStringLiteral("Audio + text");
  if (!model_.aiReady()) return QStringLiteral("Off");
  if (model_.aiRunsOnDevice()) return QStringLiteral("On-device");
  return QStringLiteral("Only when enabled");
}

SettingsStatusPill::Tone PrivacyPane::aiPillTone() const { return model_.aiReady() ? Tone::green : Tone::neutral; }

QString PrivacyPane::requestText() const {
  if (model_.providerTranscriptionActive())
    return QStringLiteral("Audio goes to ") + providerName(model_.aiProvider()) +
           QStringLiteral(" for transcription; text for AI features.");
  // Without its model (always so on Linux) Apple Intelligence processes nothing.
  if (model_.aiProvider() == AIProvider::apple && !model_.aiConfigured())
    return QStringLiteral("Apple Intelligence isn’t available on this computer, so AI processes no text.");
  if (model_.aiProvider() == AIProvider::apple)
    return QStringLiteral("Text is processed on-device by Apple Intelligence.");
  return QStringLiteral("Only the text you dictated or selected is sent to your provider.");
}

QString PrivacyPane::providerText() const {
  if (model_.aiProvider() == AIProvider::apple && !model_.aiConfigured())
    return QStringLiteral("Apple Intelligence runs only on a Mac. Choose Ollama under AI to keep text on this "
                          "computer.");
  if (model_.aiProvider() == AIProvider::apple)
    return QStringLiteral("Apple Intelligence runs on a Mac. No key or endpoint is needed.");
  return QStringLiteral("Configured under AI. Keys live in your desktop\u2019s keyring.");
}

std::optional<QString> PrivacyPane::providerPillText() const {
  if (!model_.aiConfigured()) return std::nullopt;
  if (model_.aiProvider() == AIProvider::apple) return QStringLiteral("Apple Intelligence \u00B7 this computer");
  return providerName(model_.aiProvider()) + QStringLiteral(" \u00B7 ") + model_.settingsProviderHost();
}

QAbstractButton* PrivacyPane::revealButton() const { return reveal_; }
QAbstractButton* PrivacyPane::deleteButton() const { return delete_; }
QAbstractButton* PrivacyPane::manageButton() const { return manage_; }

void PrivacyPane::showEvent(QShowEvent* event) {
  refreshCaptureFile();
  QWidget::showEvent(event);
}

void PrivacyPane::refresh() {
  headerPill_->setText(headerPillText());
  first_->caption()->setText(firstGroupLabel());
  second_->caption()->setText(secondGroupLabel());
  audioRow_->subtitle()->setText(audioText());
  audioPill_->setText(audioPillText());
  aiPill_->setText(aiPillText());
  aiPill_->setTone(aiPillTone());
  requestRow_->subtitle()->setText(requestText());
  providerRow_->subtitle()->setText(providerText());
  const std::optional<QString> pill = providerPillText();
  providerPill_->setVisible(pill.has_value());
  if (pill) providerPill_->setText(*pill);
}

void PrivacyPane::refreshCaptureFile() {
  captureRow_->subtitle()->setText(model_.captureStatus());
  const bool exists = model_.settingsCaptureFileExists();
  reveal_->setEnabled(exists);
  delete_->setEnabled(exists);
}
