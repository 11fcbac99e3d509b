#include "ui/settings/AIPane.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include <qcoro/qcorotask.h>

#include "core/model/AppModel.h"
#include "core/pipeline/AIKeychain.h"
#include "core/pipeline/AIService.h"
#include "core/platform/LanguageModel.h"
#include "core/platform/Text.h"
#include "ui/kit/SettingsButton.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/SettingsTheme.h"

namespace {

using Tone = SettingsStatusPill::Tone;
using Style = SettingsText::Style;

const QString savedInKeyring = QStringLiteral("Saved in the keyring");

// An indeterminate progress spinner at the smallest control size; it turns while shown.
class Spinner final : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(12, 12);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      step_ = (step_ + 1) % spokes;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = SettingsTheme::primary(palette());
    for (int i = 0; i < spokes; ++i) {
      // The newest spoke is darkest; the trail fades behind it.
      const int age = (step_ - i + spokes) % spokes;
      QPen pen(SettingsTheme::withOpacity(base, 0.85 - 0.09 * age), 1.5);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      painter.save();
      painter.rotate(360.0 * i / spokes);
      painter.drawLine(QPointF(0, -2.6), QPointF(0, -5.2));
      painter.restore();
    }
  }

 private:
  static constexpr int spokes = 8;
  QTimer timer_;
  int step_ = 0;
};

QPushButton* smallButton(const QString& title, QWidget* parent) {
  return new SettingsButton(title, SettingsButton::Kind::desktop, std::nullopt, parent);
}

SettingsText* wrappingText(const QString& text, QWidget* parent) {
  return SettingsText::wrapping(text, 11.5, QFont::Normal, Style::secondary, parent);
}

QWidget* divider(QWidget* parent) { return new SettingsDivider(parent); }

// Runs the model's connection test and hands its answer on while the pane still exists; the
// test itself never touches the pane, so leaving the pane mid-test is safe.
QCoro::Task<> deliverTest(QCoro::Task<QString> test, QPointer<QObject> pane, std::function<void(QString)> done) {
  const QString outcome = co_await std::move(test);
  if (pane) done(outcome);
}

}  // namespace

AIPane::AIPane(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  headerPill_ = new SettingsStatusPill(QString(), Tone::neutral);
  header_ = new SettingsPaneHeader(QStringLiteral("AI"),
                                   QStringLiteral("One provider powers transcription, polish, generation, rewrites and "
                                                  "connection tests. Use your own API key or a local model."),
                                   headerPill_, this);
  header_->setContentsMargins(0, 0, 0, SettingsMetrics::compactSetOff);
  auto* stack = settingsPaneColumn(this, header_, SettingsMetrics::compactPaneSpacing);
  stack->addWidget(buildFeatures());
  stack->addWidget(new SettingsNote(QStringLiteral("Code and Terminal dictation always skip AI polish. Dictation stays "
                                                   "on-device unless provider transcription or an AI feature is "
                                                   "enabled."),
                                    QStringLiteral("info.circle"), this));
  stack->addWidget(buildProvider());
  stack->addWidget(buildTranscription());
  auto* privacy = new SettingsNote(QString(), QStringLiteral("lock"), this);
  privacy->setContentsMargins(0, SettingsMetrics::compactSetOff, 0, 0);
  privacyText_ = privacy->label();
  stack->addWidget(privacy);

  connectModel();
  refresh();
}

AIPane::~AIPane() = default;

// ---- Construction

QWidget* AIPane::buildFeatures() {
  auto* group = new SettingsGroup(QStringLiteral("Features"), QStringLiteral("sparkles"), std::nullopt, this);
  SettingsCard* card = group->card();
  const auto save = [this](bool) { model_.persistPreferences(); };
  const struct {
    const char* title;
    const char* subtitle;
    const char* name;
    SettingsBinding isOn;
  } rows[] = {
      {"Polish dictation",
       "Cleans filler, punctuation, and false starts after the on-device pass.",
       "aiPolishEnabled",
       {&model_, &AppModel::aiPolishEnabled, &AppModel::setAIPolishEnabled, &AppModel::aiPolishEnabledChanged}},
      {"Rewrite selection",
       "Speak an instruction and rewrite selected text in place. Browsers briefly copy the selection to read it.",
       "aiEnabled",
       {&model_, &AppModel::aiEnabled, &AppModel::setAIEnabled, &AppModel::aiEnabledChanged}},
      {"Generate text",
       "Say your trigger word, then an instruction to compose something new.",
       "aiGenerateEnabled",
       {&model_, &AppModel::aiGenerateEnabled, &AppModel::setAIGenerateEnabled, &AppModel::aiGenerateEnabledChanged}},
  };
  bool first = true;
  for (const auto& row : rows) {
    if (!first) card->addWidget(divider(card));
    first = false;
    auto* toggle = new SettingsToggle(row.isOn, save);
    toggle->setObjectName(QString::fromLatin1(row.name));
    card->addWidget(new SettingsRow(QString::fromUtf8(row.title), QString::fromUtf8(row.subtitle), nullptr, toggle));
  }
  triggerDivider_ = divider(card);
  card->addWidget(triggerDivider_);
  auto* trigger =
      new SettingsField(QStringLiteral("generate"),
                        SettingsBinding{&model_, &AppModel::aiGenerateTrigger, &AppModel::setAIGenerateTrigger,
                                        &AppModel::aiGenerateTriggerChanged},
                        false, 140);
  trigger->setObjectName(QStringLiteral("triggerField"));
  triggerRow_ = new SettingsRow(QStringLiteral("Trigger word"), QStringLiteral("The first word of the dictation."),
                                nullptr, trigger);
  card->addWidget(triggerRow_);
  return group;
}

QWidget* AIPane::buildProvider() {
  auto* group = new SettingsGroup(QStringLiteral("Provider"), QStringLiteral("server"), std::nullopt, this);
  SettingsCard* card = group->card();

  SettingsMenu::Options options;
  for (const AIProvider provider : offeredProviders(model_.aiProvider()))
    options.append({QVariant::fromValue(provider), providerName(provider)});
  // The menu's choice is an operation: the model switches providers, never a plain write.
  providerMenu_ = new SettingsMenu(
      options, SettingsBinding{&model_, &AppModel::aiProvider, &AppModel::setAIProvider, &AppModel::aiProviderChanged},
      0, {}, [this](const QVariant& value) { apply(value.value<AIProvider>()); });
  providerMenu_->setObjectName(QStringLiteral("providerMenu"));
  card->addWidget(new SettingsRow(QStringLiteral("Provider"),
                                  QStringLiteral("Used for polish, generation and rewrites."), nullptr, providerMenu_));
  card->addWidget(divider(card));

  appleBlock_ = buildAppleBlock();
  card->addWidget(appleBlock_);

  endpointField_ = new SettingsField(
      QStringLiteral("https://api.openai.com/v1"),
      SettingsBinding{&model_, &AppModel::aiEndpoint, &AppModel::setAIEndpoint, &AppModel::aiEndpointChanged}, false,
      310);
  endpointField_->setObjectName(QStringLiteral("endpointField"));
  auto* modelField = new SettingsField(
      QStringLiteral("gpt-4.1-mini"),
      SettingsBinding{&model_, &AppModel::aiModel, &AppModel::setAIModel, &AppModel::aiModelChanged}, false, 310);
  modelField->setObjectName(QStringLiteral("modelField"));
  remoteControls_ = {
      new SettingsRow(QStringLiteral("Endpoint"), QStringLiteral("Any OpenAI-compatible base URL."), nullptr,
                      endpointField_),
      divider(card),
      new SettingsRow(QStringLiteral("Model"), QStringLiteral("Exact model id as the provider names it."), nullptr,
                      modelField),
      divider(card),
      buildKeyBlock(),
  };
  for (QWidget* widget : std::as_const(remoteControls_)) card->addWidget(widget);
  card->addWidget(divider(card));

  auto* trailing = new QWidget;
  auto* row = settingsRow(trailing, 8);
  spinner_ = new Spinner(trailing);
  spinner_->setObjectName(QStringLiteral("testSpinner"));
  testButton_ = smallButton(QStringLiteral("Test"), trailing);
  testButton_->setObjectName(QStringLiteral("testButton"));
  connect(testButton_, &QPushButton::clicked, this, &AIPane::testConnection);
  row->addWidget(spinner_, 0, Qt::AlignVCenter);
  row->addWidget(testButton_, 0, Qt::AlignVCenter);
  connectionRow_ = new SettingsRow(QStringLiteral("Connection"), QString(), nullptr, trailing);
  connectionRow_->subtitle()->setObjectName(QStringLiteral("testSubtitle"));
  card->addWidget(connectionRow_);
  return group;
}

QWidget* AIPane::buildAppleBlock() {
  auto* block = new QWidget;
  auto* row = settingsRow(block, 12, SettingsMetrics::rowPadding);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(settingsRowTitle(QStringLiteral("Apple Intelligence"), block));
  appleAvailability_ = wrappingText(QString(), block);
  appleAvailability_->setObjectName(QStringLiteral("appleAvailability"));
  texts->addWidget(appleAvailability_);
  texts->addWidget(wrappingText(
      QStringLiteral("Apple Intelligence runs only on a Mac. Choose Ollama to keep AI on this computer."), block));
  row->addLayout(texts, 1);
  row->addSpacing(12 - row->spacing());
  applePill_ = new SettingsStatusPill(QString(), Tone::amber, block);
  applePill_->setObjectName(QStringLiteral("applePill"));
  row->addWidget(applePill_, 0, Qt::AlignTop);
  return block;
}

QWidget* AIPane::buildKeyBlock() {
  auto* block = new QWidget;
  auto* column = settingsColumn(block, 8, SettingsMetrics::rowPadding);

  auto* title = settingsRowTitle(QStringLiteral("API key"), block);
  keyStatusText_ = new SettingsText(QString(), 11.5, QFont::Normal, Style::secondary, block);
  keyStatusText_->setObjectName(QStringLiteral("keyStatus"));
  column->addLayout(settingsTitleColumn(title, keyStatusText_));

  auto* controls = settingsRow(nullptr, SettingsMetrics::controlSpacing);
  keyField_ = new SettingsField(
      QStringLiteral("Paste your key"),
      SettingsBinding{this, &AIPane::keyDraft, &AIPane::setKeyDraft, &AIPane::keyDraftChanged}, true, 0, block);
  keyField_->setObjectName(QStringLiteral("keyField"));
  // No completion, prediction or learning by an input method: the text is a secret.
  keyField_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                 Qt::ImhHiddenText);
  keyField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* eye = new SettingsSymbolButton(
      QString(), 11, [](const QWidget* w) { return SettingsTheme::secondary(w->palette()); }, block);
  eye->setPressedColor([](const QWidget* w) { return SettingsTheme::primary(w->palette()); });
  eye->setObjectName(QStringLiteral("showKeyButton"));
  showKeyButton_ = eye;
  connect(eye, &QAbstractButton::clicked, this, [this] {
    showKey_ = !showKey_;
    refresh();
  });
  saveButton_ = smallButton(QStringLiteral("Save"), block);
  saveButton_->setObjectName(QStringLiteral("saveKeyButton"));
  connect(saveButton_, &QPushButton::clicked, this, &AIPane::saveKey);
  removeButton_ = smallButton(QStringLiteral("Remove"), block);
  removeButton_->setObjectName(QStringLiteral("removeKeyButton"));
  connect(removeButton_, &QPushButton::clicked, this, &AIPane::removeKey);
  controls->addWidget(keyField_, 1);
  controls->addWidget(eye, 0, Qt::AlignVCenter);
  controls->addWidget(saveButton_, 0, Qt::AlignVCenter);
  controls->addWidget(removeButton_, 0, Qt::AlignVCenter);
  column->addLayout(controls);
  return block;
}

QWidget* AIPane::buildTranscription() {
  transcriptionGroup_ =
      new SettingsGroup(QStringLiteral("Transcription"), QStringLiteral("waveform"), std::nullopt, this);
  SettingsCard* card = transcriptionGroup_->card();
  auto* toggle = new SettingsToggle(
      SettingsBinding{&model_, &AppModel::aiTranscriptionEnabled, &AppModel::setAITranscriptionEnabled,
                      &AppModel::aiTranscriptionEnabledChanged},
      [this](bool) { model_.persistPreferences(); });
  toggle->setObjectName(QStringLiteral("aiTranscriptionEnabled"));
  transcriptionSwitchRow_ = new SettingsRow(QStringLiteral("Provider transcription"), QString(), nullptr, toggle);
  card->addWidget(transcriptionSwitchRow_);
  transcriptionModelDivider_ = divider(card);
  card->addWidget(transcriptionModelDivider_);
  transcriptionModelField_ =
      new SettingsField(QString(),
                        SettingsBinding{&model_, &AppModel::aiTranscriptionModel, &AppModel::setAITranscriptionModel,
                                        &AppModel::aiTranscriptionModelChanged},
                        false, 220);
  transcriptionModelField_->setObjectName(QStringLiteral("transcriptionModelField"));
  transcriptionModelRow_ =
      new SettingsRow(QStringLiteral("Transcription model"), QStringLiteral("A Whisper-compatible model id."), nullptr,
                      transcriptionModelField_);
  card->addWidget(transcriptionModelRow_);
  ollamaText_ = wrappingText(QString(), card);
  ollamaText_->setObjectName(QStringLiteral("ollamaText"));
  ollamaText_->setContentsMargins(SettingsMetrics::rowPadding);
  card->addWidget(ollamaText_);
  return transcriptionGroup_;
}

void AIPane::connectModel() {
  connect(&model_, &AppModel::aiProviderChanged, this, [this] {
    // A key typed for one provider is never saved under the next one, nor sent to its host.
    setKeyDraft(QString());
    setupChanged(true);
  });
  connect(&model_, &AppModel::aiEndpointChanged, this, [this] { setupChanged(true); });
  connect(&model_, &AppModel::aiModelChanged, this, [this] { setupChanged(true); });
  connect(&model_, &AppModel::aiKeyConfiguredChanged, this, [this] {
    ++setup_;
    refresh();
  });
  connect(&model_, &AppModel::aiGenerateTriggerChanged, this, &AIPane::saveUnlessSwitching);
  connect(&model_, &AppModel::aiTranscriptionModelChanged, this, &AIPane::saveUnlessSwitching);
  connect(&model_, &AppModel::aiStateChanged, this, &AIPane::refresh);
  connect(&model_, &AppModel::aiGenerateEnabledChanged, this, &AIPane::refresh);
  connect(&model_, &AppModel::aiTranscriptionEnabledChanged, this, &AIPane::refresh);
}

// ---- View state

void AIPane::setKeyDraft(const QString& draft) {
  if (draft == keyDraft_) return;
  keyDraft_ = draft;
  Q_EMIT keyDraftChanged();
  refresh();
}

bool AIPane::endpointFocused() const { return endpointField_->hasFocus(); }

bool AIPane::onDeviceModelAvailable() const {
  const auto& languageModel = model_.platform().languageModel;
  return languageModel && languageModel->availability() == LanguageModel::Availability::available;
}

// ---- Derived texts

QString AIPane::providerName(AIProvider provider) { return AIProviders::displayName(provider); }

QList<AIProvider> AIPane::offeredProviders(AIProvider current) {
  QList<AIProvider> offered;
  for (const AIProvider provider : allAIProviders)
    if (provider != AIProvider::apple || current == AIProvider::apple) offered.append(provider);
  return offered;
}

QString AIPane::transcriptionPlaceholder(AIProvider provider) {
  return provider == AIProvider::groq ? QStringLiteral("whisper-large-v3-turbo") : QStringLiteral("whisper-1");
}

AIPane::Pill AIPane::aiStatusPill() const {
  if (model_.aiProvider() == AIProvider::apple && !onDeviceModelAvailable())
    return {QStringLiteral("Unavailable"), Tone::amber};
  if (model_.aiReady()) return {QStringLiteral("Connected"), Tone::green};
  if (model_.aiConfigured()) return {QStringLiteral("Ready"), Tone::accent};
  return {QStringLiteral("Off"), Tone::neutral};
}

QString AIPane::keyStatus() const {
  if (!keyMessage_.isEmpty()) return keyMessage_;
  if (model_.aiKeyConfigured()) return savedInKeyring;
  if (AIService::isLocalEndpoint(model_.aiEndpoint())) return QStringLiteral("No key needed for a local endpoint");
  return QStringLiteral("No key saved");
}

QString AIPane::keyPlaceholder() const {
  return model_.aiKeyConfigured() ? QStringLiteral("Saved — enter a new key to replace it")
                                  : QStringLiteral("Paste your key");
}

QString AIPane::testSubtitle() const {
  const bool apple = model_.aiProvider() == AIProvider::apple;
  if (isTesting_) {
    return apple ? QStringLiteral("Reaching Apple Intelligence…")
                 : QStringLiteral("Reaching ") + model_.settingsProviderHost() + QStringLiteral("…");
  }
  if (!testMessage_.isEmpty()) return testMessage_;
  return apple ? QStringLiteral("Not available on this computer")
               : QStringLiteral("Requests go straight to ") + model_.settingsProviderHost();
}

QString AIPane::privacyNote() const {
  const QString name = providerName(model_.aiProvider());
  if (model_.providerTranscriptionActive())
    return QStringLiteral("Audio is sent to ") + name +
           QStringLiteral(" for transcription. Text is sent only when an AI feature runs.");
  // Without its model (always so on Linux) Apple Intelligence processes nothing.
  if (model_.aiProvider() == AIProvider::apple && !model_.aiConfigured())
    return QStringLiteral(
        "Apple Intelligence isn’t available on this computer, so AI processes no text. Audio never leaves this "
        "computer.");
  if (model_.aiProvider() == AIProvider::apple)
    return QStringLiteral("Only text is processed on-device by Apple Intelligence. Audio never leaves this computer.");
  return QStringLiteral("Only text is sent to ") + name + QStringLiteral(". Audio never leaves this computer.");
}

// ---- Actions

void AIPane::apply(AIProvider provider) {
  {
    const QScopedValueRollback<bool> switching(switching_, true);
    model_.selectAIProvider(provider);
  }
  if (provider == AIProvider::custom) endpointField_->setFocus(Qt::OtherFocusReason);
}

void AIPane::saveKey() {
  if (model_.saveAIKey(keyDraft_)) {
    ++setup_;
    keyMessage_ = savedInKeyring;
    testMessage_.clear();
    setKeyDraft(QString());
  } else {
    keyMessage_ = QStringLiteral("Couldn’t save that key");
  }
  refresh();
}

void AIPane::removeKey() {
  const auto& store = model_.platform().secretStore;
  const bool removed = store && AIKeychain::deleteKey(*store, model_.aiProvider());
  model_.refreshAIKeyState();
  if (removed) ++setup_;
  // A refused deletion may have left the key in the keyring: never call it removed.
  keyMessage_ = removed ? QStringLiteral("Key removed") : QStringLiteral("Couldn’t remove the key");
  testMessage_.clear();
  setKeyDraft(QString());
  refresh();
}

void AIPane::testConnection() {
  if (isTesting_) return;
  isTesting_ = true;
  testMessage_.clear();
  refresh();
  const quint64 setup = setup_;
  deliverTest(model_.testAIConnection(), QPointer<QObject>(this),
              [this, setup](const QString& outcome) { finishTest(outcome, setup); });
}

void AIPane::finishTest(const QString& outcome, quint64 setup) {
  isTesting_ = false;
  // An answer about a provider, endpoint, model or key that has changed since is not the
  // outcome of what the pane now shows.
  if (setup == setup_) testMessage_ = outcome;
  refresh();
}

void AIPane::setupChanged(bool save) {
  ++setup_;
  testMessage_.clear();
  keyMessage_.clear();
  if (save) saveUnlessSwitching();
  refresh();
}

void AIPane::saveUnlessSwitching() {
  if (!switching_) model_.persistPreferences();
}

void AIPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window brought back from the task bar is no new appearance of the pane.
  if (event->spontaneous()) return;
  if (model_.aiKeyConfigured()) {
    keyMessage_ = savedInKeyring;
    refresh();
  }
}

// ---- Display

void AIPane::refresh() {
  const AIProvider provider = model_.aiProvider();
  const bool apple = provider == AIProvider::apple;

  SettingsMenu::Options options;
  for (const AIProvider offered : offeredProviders(provider))
    options.append({QVariant::fromValue(offered), providerName(offered)});
  providerMenu_->setOptions(options);

  const Pill pill = aiStatusPill();
  headerPill_->setText(pill.text);
  headerPill_->setTone(pill.tone);

  appleBlock_->setVisible(apple);
  for (QWidget* widget : std::as_const(remoteControls_)) widget->setVisible(!apple);
  const auto& languageModel = model_.platform().languageModel;
  appleAvailability_->setText(languageModel ? AIService::appleIntelligenceAvailabilityDescription(*languageModel)
                                            : AIService::appleIntelligenceAvailabilityDescription(
                                                  LanguageModel::Availability::deviceNotEligible));
  const bool available = onDeviceModelAvailable();
  applePill_->setText(available ? QStringLiteral("Available") : QStringLiteral("Unavailable"));
  applePill_->setTone(available ? Tone::green : Tone::amber);

  keyStatusText_->setText(keyStatus());
  keyField_->setPlaceholderText(keyPlaceholder());
  keyField_->setSecure(!showKey_);
  auto* eye = static_cast<SettingsSymbolButton*>(showKeyButton_);
  eye->setSymbol(showKey_ ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
  eye->setToolTip(showKey_ ? QStringLiteral("Hide API key") : QStringLiteral("Show API key"));
  eye->setAccessibleName(eye->toolTip());
  saveButton_->setEnabled(!Text::trimmed(keyDraft_).isEmpty());
  removeButton_->setVisible(model_.aiKeyConfigured());

  connectionRow_->subtitle()->setText(testSubtitle());
  spinner_->setVisible(isTesting_);
  testButton_->setText(isTesting_ ? QStringLiteral("Testing…") : QStringLiteral("Test"));
  testButton_->setEnabled(model_.aiConfigured() && !isTesting_);

  triggerDivider_->setVisible(model_.aiGenerateEnabled());
  triggerRow_->setVisible(model_.aiGenerateEnabled());

  transcriptionGroup_->setVisible(!apple);
  const bool sendsAudio =
      provider == AIProvider::openAI || provider == AIProvider::groq || provider == AIProvider::custom;
  transcriptionSwitchRow_->setVisible(sendsAudio);
  transcriptionSwitchRow_->subtitle()->setText(QStringLiteral("Send recorded audio to ") + providerName(provider) +
                                               QStringLiteral(" for the final transcript. Off uses the on-device "
                                                              "recognizer."));
  const bool modelShown = sendsAudio && model_.aiTranscriptionEnabled();
  transcriptionModelDivider_->setVisible(modelShown);
  transcriptionModelRow_->setVisible(modelShown);
  transcriptionModelField_->setPlaceholderText(transcriptionPlaceholder(provider));
  ollamaText_->setVisible(provider == AIProvider::ollama);
  ollamaText_->setText(providerName(provider) +
                       QStringLiteral(" doesn’t expose audio transcription, so dictation stays with the on-device "
                                      "recognizer. For local Whisper, choose Custom and point it at an "
                                      "OpenAI-compatible server."));

  privacyText_->setText(privacyNote());
}
