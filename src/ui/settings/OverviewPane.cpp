#include "ui/settings/OverviewPane.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/model/AppModel.h"
#include "core/model/Readiness.h"
#include "core/platform/LanguageModel.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsTheme.h"
#include "ui/settings/RelativeTime.h"

namespace {

const QString dot = QStringLiteral(" · ");

// A button in the plain style: its label is the layout of children it holds, and the whole
// rectangle takes clicks (the children let mouse presses through to it).
class PlainButton final : public QAbstractButton {
 public:
  explicit PlainButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

// A text-only button in the accent colour.
class AccentTextButton final : public QAbstractButton {
 public:
  AccentTextButton(const QString& text, qreal size, QFont::Weight weight, QWidget* parent = nullptr)
      : QAbstractButton(parent) {
    setText(text);
    setFont(SettingsTheme::font(size, weight, this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 1, metrics.height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor colour = SettingsTheme::color(SettingsColor::accent, this);
    if (isDown()) colour = SettingsTheme::withOpacity(colour, 0.6);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
};

// One part of a shortcut drawn as a key: its text on a muted, outlined rounded rectangle.
class Keycap final : public QWidget {
 public:
  explicit Keycap(QString text, QWidget* parent = nullptr) : QWidget(parent), text_(std::move(text)) {
    setFont(SettingsTheme::font(10, QFont::DemiBold, this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
  }
  QString text() const { return text_; }
  QSize sizeHint() const override { return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 10, 18}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SettingsTheme::color(SettingsColor::borderStrong, this), 1));
    painter.setBrush(SettingsTheme::color(SettingsColor::cardMuted, this));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    painter.setPen(SettingsTheme::primary(palette()));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

// Keeps a label to one line: the text is cut with an ellipsis at whatever width the layout
// gives, and the label asks for no width of its own, so a long text never widens the pane.
class OneLine final : public QObject {
 public:
  static void apply(SettingsText* label, const QString& text) {
    auto* elider = label->findChild<OneLine*>(QString(), Qt::FindDirectChildrenOnly);
    if (!elider) {
      elider = new OneLine(label);
      label->setWordWrap(false);
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      label->setMinimumWidth(0);
      label->installEventFilter(elider);
    }
    // A line break would start a second line: the text reads on as one.
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    elider->full_ = flat;
    elider->elide(label);
  }
  static QString fullText(const SettingsText* label) {
    auto* elider = label->findChild<OneLine*>(QString(), Qt::FindDirectChildrenOnly);
    return elider ? elider->full_ : label->text();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) elide(static_cast<SettingsText*>(watched));
    return false;
  }

 private:
  explicit OneLine(QObject* parent) : QObject(parent) {}
  void elide(SettingsText* label) const {
    const int width = label->contentsRect().width();
    label->setText(width > 0 ? label->fontMetrics().elidedText(full_, Qt::ElideRight, width) : full_);
  }
  QString full_;
};

SettingsText* oneLineText(const QString& text, qreal size, QFont::Weight weight, SettingsText::Style style,
                          QWidget* parent) {
  auto* label = new SettingsText(QString(), size, weight, style, parent);
  OneLine::apply(label, text);
  return label;
}

SettingsSymbol* chevron(QWidget* parent) {
  return new SettingsSymbol(QStringLiteral("chevron.right"), 9.5, SettingsText::Style::tertiary, parent);
}

// The title over its one-line detail, as the navigation and setup rows show them.
QVBoxLayout* titleAndDetail(const QString& title, SettingsText** detail, QWidget* parent) {
  auto* titleText = settingsRowTitle(title, parent);
  *detail = oneLineText(QString(), 11.5, QFont::Normal, SettingsText::Style::secondary, parent);
  return settingsTitleColumn(titleText, *detail);
}

// A binding's display name as keys, split at " + ", with a faint "+" between them.
void addKeycaps(QHBoxLayout* into, const QString& text) {
  auto* caps = new QHBoxLayout;
  caps->setSpacing(3);
  const QStringList parts = text.split(QStringLiteral(" + "));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0)
      caps->addWidget(new SettingsText(QStringLiteral("+"), 9, QFont::Normal, SettingsText::Style::tertiary), 0,
                      Qt::AlignVCenter);
    caps->addWidget(new Keycap(parts[i]), 0, Qt::AlignVCenter);
  }
  into->addLayout(caps);
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Gone from the view at once; deleted once the event that changed the model is over.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    if (QLayout* inner = item->layout()) {
      clearLayout(inner);
      delete inner;
      // The inner layout owned the item; it is gone with it.
      continue;
    }
    delete item;
  }
}

bool onDeviceModelAvailable(const AppModel& model) {
  const auto& languageModel = model.platform().languageModel;
  return languageModel && languageModel->availability() == LanguageModel::Availability::available;
}

QString opensHint(SettingsPane pane) {
  return QStringLiteral("Opens ") + SettingsPanes::title(pane) + QStringLiteral(" settings");
}

}  // namespace

// --- The rules

std::pair<QString, OverviewPane::Tone> OverviewPane::status(const AppModel& model) {
  if (!Readiness::of(model).ready()) return {QStringLiteral("Setup needed"), Tone::amber};
  if (model.aiReady()) return {QStringLiteral("Ready"), Tone::green};
  return {QStringLiteral("On-device"), Tone::accent};
}

QString OverviewPane::activationDetail(const ShortcutConfiguration& configuration) {
  const bool hold = configuration.hold.isEnabled();
  const bool toggle = configuration.toggle.isEnabled();
  if (!hold && !toggle) return QStringLiteral("No shortcut set");
  if (!hold) return QStringLiteral("Tap ") + configuration.toggle.displayName() + QStringLiteral(" to toggle");
  if (!toggle) return QStringLiteral("Hold ") + configuration.hold.displayName() + QStringLiteral(" to talk");
  return QStringLiteral("Hold ") + configuration.hold.displayName() + QStringLiteral(" to talk, or tap ") +
         configuration.toggle.displayName() + QStringLiteral(" to toggle");
}

QString OverviewPane::intelligenceDetail(const AppModel& model) {
  if (!model.aiConfigured()) return QStringLiteral("On-device cleanup only");
  QStringList parts{AIProviders::displayName(model.aiProvider())};
  if (model.aiProvider() != AIProvider::apple) parts << model.aiModel();
  if (model.providerTranscriptionActive()) parts << QStringLiteral("Provider audio");
  if (model.aiPolishEnabled()) parts << QStringLiteral("Polish on");
  if (model.aiEnabled()) parts << QStringLiteral("Edit on");
  if (model.aiGenerateEnabled()) parts << QStringLiteral("Generate on");
  return parts.join(dot);
}

OverviewPane::KeyboardLine OverviewPane::keyboardSetup(const AppModel& model) {
  switch (Readiness::of(model).activation) {
    case ActivationReadiness::ready:
      return {{QStringLiteral("Global shortcuts"), QStringLiteral("Enabled"), Tone::green}, SettingsPane::activation};
    case ActivationReadiness::off:
      return {{QStringLiteral("Activation is off — start dictation from the tray icon"), QStringLiteral("Off"),
               Tone::neutral},
              SettingsPane::activation};
    case ActivationReadiness::fnOnly:
      return {{QStringLiteral("X11 never reports Fn — choose another key"), QStringLiteral("Needed"), Tone::amber},
              SettingsPane::activation};
    case ActivationReadiness::tapStopped:
      return {{QStringLiteral("Global shortcuts"), QStringLiteral("Needed"), Tone::amber}, SettingsPane::permissions};
  }
  return {};
}

OverviewPane::SetupLine OverviewPane::aiSetup(const AppModel& model) {
  const bool configured = model.aiConfigured();
  const QString readyOrOptional = configured ? QStringLiteral("Ready") : QStringLiteral("Optional");
  const Tone readyTone = configured ? Tone::green : Tone::neutral;
  if (model.aiProvider() == AIProvider::apple) {
    if (onDeviceModelAvailable(model))
      return {QStringLiteral("Apple Intelligence on this computer"), readyOrOptional, readyTone};
    // A provider that cannot run needs attention only once a feature would use it.
    if (!model.aiEnabled() && !model.aiPolishEnabled() && !model.aiGenerateEnabled())
      return {QStringLiteral("Apple Intelligence isn’t available on this computer"), QStringLiteral("Optional"),
              Tone::neutral};
    return {QStringLiteral("Unavailable — choose another provider"), QStringLiteral("Unavailable"), Tone::amber};
  }
  if (model.aiKeyConfigured())
    return {AIProviders::displayName(model.aiProvider()) + QStringLiteral(" connected with your key"), readyOrOptional,
            readyTone};
  if (configured) return {QStringLiteral("Local endpoint, no key needed"), QStringLiteral("Ready"), Tone::green};
  return {QStringLiteral("Choose a provider in AI"), QStringLiteral("Optional"), Tone::neutral};
}

QString OverviewPane::localHistoryDetail(const AppModel& model) {
  if (!model.historyEnabled()) return QStringLiteral("History is paused");
  return model.history().isEmpty() ? QStringLiteral("No dictations saved yet")
                                   : QStringLiteral("Recent dictations saved on this computer");
}

QString OverviewPane::privacyNote(const AppModel& model) {
  const QString provider = AIProviders::displayName(model.aiProvider());
  if (model.providerTranscriptionActive())
    return QStringLiteral("Audio reaches ") + provider +
           QStringLiteral(" for transcription. Text reaches it only when an AI feature runs.");
  // Without its model (always so on Linux) Apple Intelligence processes nothing.
  if (model.aiProvider() == AIProvider::apple && !model.aiConfigured())
    return QStringLiteral(
        "Audio stays on this computer. Apple Intelligence isn’t available here, so AI processes no text.");
  if (model.aiProvider() == AIProvider::apple)
    return QStringLiteral("Audio stays on this computer. Apple Intelligence processes text on-device when AI is on.");
  if (model.aiReady() && model.aiConfigured())
    return QStringLiteral("Audio stays on this computer. Text reaches ") + provider +
           QStringLiteral(" only when AI is on.");
  return QStringLiteral("Audio stays on this computer. AI is off, so nothing leaves your computer.");
}

// --- The view

OverviewPane::OverviewPane(AppModel& model, std::function<void(SettingsPane)> navigate, QWidget* parent)
    : QWidget(parent), model_(model), navigate_(std::move(navigate)) {
  statusPill_ = new SettingsStatusPill(QString(), Tone::neutral);
  auto* header =
      new SettingsPaneHeader(QStringLiteral("Overview"),
                             QStringLiteral("Choose how Lorvane listens, cleans up, and types."), statusPill_, this);
  header->setContentsMargins(0, 0, 0, SettingsMetrics::compactSetOff);
  auto* column = settingsPaneColumn(this, header, SettingsMetrics::compactPaneSpacing);

  // Dictation: the shortcuts in short, AI polish and the overlay style.
  auto* dictation = new SettingsGroup(QStringLiteral("Dictation"), QStringLiteral("waveform"), std::nullopt, this);
  auto* keys = new QWidget;
  activationKeys_ = settingsRow(keys, 8);
  keys->setObjectName(QStringLiteral("activationKeys"));
  activationRow_ = navRow(QStringLiteral("Activation"), &activationDetail_, SettingsPane::activation, keys);
  activationRow_->setObjectName(QStringLiteral("activationRow"));
  dictation->card()->addWidget(activationRow_);
  dictation->card()->addWidget(new SettingsDivider);

  auto* polish = new SettingsToggle(
      {&model_, &AppModel::aiPolishEnabled, &AppModel::setAIPolishEnabled, &AppModel::aiPolishEnabledChanged},
      [this](bool) { model_.persistPreferences(); });
  intelligenceRow_ = new SettingsRow(QStringLiteral("Intelligence"), QString(), nullptr, polish);
  intelligenceRow_->setObjectName(QStringLiteral("intelligenceRow"));
  dictation->card()->addWidget(intelligenceRow_);
  dictation->card()->addWidget(new SettingsDivider);

  SettingsMenu::Options styles;
  for (const OverlayStyle style : allOverlayStyles) styles.append({QVariant::fromValue(style), label(style)});
  auto* styleMenu = new SettingsMenu(
      styles, {&model_, &AppModel::overlayStyle, &AppModel::setOverlayStyle, &AppModel::overlayStyleChanged}, 0,
      [this] { model_.persistPreferences(); });
  styleMenu->setObjectName(QStringLiteral("overlayStyleMenu"));
  styleMenu->setAccessibleName(QStringLiteral("Overlay style"));
  insertionRow_ = new SettingsRow(QStringLiteral("Insertion"), QString(), nullptr, styleMenu);
  insertionRow_->setObjectName(QStringLiteral("insertionRow"));
  dictation->card()->addWidget(insertionRow_);
  column->addWidget(dictation);

  // Setup: one row per prerequisite.
  auto* setup = new SettingsGroup(QStringLiteral("Setup"), QStringLiteral("checkmark.seal"), std::nullopt, this);
  microphone_ = setupRow(QStringLiteral("Microphone"), SettingsPane::permissions);
  microphone_.button->setObjectName(QStringLiteral("microphoneRow"));
  accessibility_ = setupRow(QStringLiteral("Accessibility"), SettingsPane::permissions);
  accessibility_.button->setObjectName(QStringLiteral("accessibilityRow"));
  // Where a click leads depends on what is missing: a key to choose, or the key tap.
  keyboard_ = setupRow(QStringLiteral("Keyboard"), [this] { return keyboardTarget_; });
  keyboard_.button->setObjectName(QStringLiteral("keyboardRow"));
  aiProvider_ = setupRow(QStringLiteral("AI provider"), SettingsPane::ai);
  aiProvider_.button->setObjectName(QStringLiteral("aiProviderRow"));
  localHistory_ = setupRow(QStringLiteral("Local history"), SettingsPane::history);
  localHistory_.button->setObjectName(QStringLiteral("localHistoryRow"));
  for (SetupRow* row : {&microphone_, &accessibility_, &keyboard_, &aiProvider_, &localHistory_}) {
    if (row != &microphone_) setup->card()->addWidget(new SettingsDivider);
    setup->card()->addWidget(row->button);
  }
  column->addWidget(setup);

  // The two newest dictations.
  // Captioned as a group is, with the link at the caption's other end.
  auto* recent = settingsColumn(nullptr, SettingsMetrics::captionSpacing);
  auto* recentHeader = new QHBoxLayout;
  recentHeader->setContentsMargins(SettingsMetrics::captionIndent, 0, SettingsMetrics::captionIndent, 0);
  recentHeader->addWidget(
      new SettingsText(QStringLiteral("Recent dictations"), 11, QFont::DemiBold, SettingsText::Style::secondary, this),
      0, Qt::AlignVCenter);
  recentHeader->addStretch(1);
  auto* showAll = new AccentTextButton(QStringLiteral("Show All"), 11, QFont::Medium, this);
  showAll->setObjectName(QStringLiteral("showAllButton"));
  connect(showAll, &QAbstractButton::clicked, this, [this] { navigate_(SettingsPane::history); });
  recentHeader->addWidget(showAll, 0, Qt::AlignVCenter);
  recent->addLayout(recentHeader);
  recentCard_ = new SettingsCard(this);
  recentCard_->setObjectName(QStringLiteral("recentCard"));
  recent->addWidget(recentCard_);
  column->addLayout(recent);

  privacyNote_ = new SettingsNote(QString(), QStringLiteral("lock"), this);
  privacyNote_->setContentsMargins(0, SettingsMetrics::compactSetOff, 0, 0);
  column->addWidget(privacyNote_);

  for (auto signal : {&AppModel::aiStateChanged, &AppModel::useDirectInsertionChanged, &AppModel::historyEnabledChanged,
                      &AppModel::historyChanged})
    connect(&model_, signal, this, &OverviewPane::refresh);
  connect(&model_, &AppModel::shortcutConfigurationChanged, this, &OverviewPane::refreshActivation);
  Readiness::follow(model_, this, [this] { refresh(); });
  connect(&model_, &AppModel::historyChanged, this, &OverviewPane::refreshRecent);
  refresh();
  refreshActivation();
  refreshRecent();
}

QAbstractButton* OverviewPane::navRow(const QString& title, SettingsText** detail, SettingsPane pane,
                                      QWidget* trailing) {
  return navRow(
      title, detail, [pane] { return pane; }, trailing);
}

QAbstractButton* OverviewPane::navRow(const QString& title, SettingsText** detail, std::function<SettingsPane()> pane,
                                      QWidget* trailing) {
  auto* button = new PlainButton(this);
  auto* row = settingsRow(button, SettingsMetrics::rowSpacing, SettingsMetrics::rowPadding);
  row->addLayout(titleAndDetail(title, detail, button), 1);
  row->addSpacing(SettingsMetrics::rowControlGap - row->spacing());
  trailing->setParent(button);
  row->addWidget(trailing, 0, Qt::AlignVCenter);
  row->addWidget(chevron(button), 0, Qt::AlignVCenter);
  button->setAccessibleDescription(opensHint(pane()));
  connect(button, &QAbstractButton::clicked, this, [this, pane] { navigate_(pane()); });
  return button;
}

OverviewPane::SetupRow OverviewPane::setupRow(const QString& title, SettingsPane pane) {
  return setupRow(title, [pane] { return pane; });
}

OverviewPane::SetupRow OverviewPane::setupRow(const QString& title, std::function<SettingsPane()> pane) {
  SetupRow result;
  result.title = title;
  result.pill = new SettingsStatusPill(QString(), Tone::neutral);
  result.button = navRow(title, &result.detail, pane, result.pill);
  return result;
}

QWidget* OverviewPane::recentRow(const DictationRecord& record) {
  auto* button = new PlainButton;
  auto* row = settingsRow(button, 0, SettingsMetrics::rowPadding);
  auto* text = oneLineText(record.text, 13, QFont::Normal, SettingsText::Style::primary, button);
  const QString when = RelativeTime::describe(record.date, QDateTime::currentDateTimeUtc());
  auto* caption = oneLineText(record.appName + dot + when, 11, QFont::Normal, SettingsText::Style::secondary, button);
  row->addLayout(settingsTitleColumn(text, caption), 1);
  button->setObjectName(QStringLiteral("recentRow"));
  connect(button, &QAbstractButton::clicked, this, [this] { navigate_(SettingsPane::history); });
  return button;
}

void OverviewPane::setSetup(SetupRow& row, const QString& detail, const QString& status, Tone tone) {
  OneLine::apply(row.detail, detail);
  row.pill->setText(status);
  row.pill->setTone(tone);
  row.button->setAccessibleName(row.title + QStringLiteral(", ") + status);
}

void OverviewPane::refresh() {
  const auto [text, tone] = status(model_);
  statusPill_->setText(text);
  statusPill_->setTone(tone);

  intelligenceRow_->subtitle()->setText(intelligenceDetail(model_));
  insertionRow_->subtitle()->setText(model_.useDirectInsertion() ? QStringLiteral("Types directly into the focused app")
                                                                 : QStringLiteral("Uses clipboard paste"));

  const bool mic = model_.microphoneGranted();
  setSetup(microphone_, QStringLiteral("Listening on demand"),
           mic ? QStringLiteral("Granted") : QStringLiteral("Needed"), mic ? Tone::green : Tone::amber);
  const bool ax = model_.accessibilityGranted();
  setSetup(accessibility_, QStringLiteral("Typing into apps"),
           ax ? QStringLiteral("Enabled") : QStringLiteral("Needed"), ax ? Tone::green : Tone::amber);
  const KeyboardLine keyboard = keyboardSetup(model_);
  keyboardTarget_ = keyboard.pane;
  setSetup(keyboard_, keyboard.line.detail, keyboard.line.status, keyboard.line.tone);
  keyboard_.button->setAccessibleDescription(opensHint(keyboardTarget_));
  const SetupLine ai = aiSetup(model_);
  setSetup(aiProvider_, ai.detail, ai.status, ai.tone);
  const bool history = model_.historyEnabled();
  setSetup(localHistory_, localHistoryDetail(model_),
           history ? QStringLiteral("On this computer") : QStringLiteral("Paused"),
           history ? Tone::neutral : Tone::amber);

  privacyNote_->label()->setText(privacyNote(model_));
}

void OverviewPane::refreshActivation() {
  const ShortcutConfiguration& configuration = model_.shortcutConfiguration();
  const QString detail = activationDetail(configuration);
  OneLine::apply(activationDetail_, detail);
  activationRow_->setAccessibleName(QStringLiteral("Activation, ") + detail);

  clearLayout(activationKeys_);
  if (!configuration.hold.isEnabled() && !configuration.toggle.isEnabled()) {
    activationKeys_->addWidget(
        new SettingsText(QStringLiteral("Off"), 11, QFont::Normal, SettingsText::Style::secondary), 0,
        Qt::AlignVCenter);
    return;
  }
  if (configuration.hold.isEnabled()) addKeycaps(activationKeys_, configuration.hold.displayName());
  if (configuration.toggle.isEnabled()) addKeycaps(activationKeys_, configuration.toggle.displayName());
}

void OverviewPane::refreshRecent() {
  clearLayout(recentCard_->contentLayout());
  const QList<DictationRecord>& history = model_.history();
  if (history.isEmpty()) {
    recentCard_->addWidget(new SettingsEmptyState(QStringLiteral("waveform"), QStringLiteral("No dictations yet"),
                                                  QStringLiteral("Your next dictation will show up here.")));
    return;
  }
  const qsizetype shown = std::min<qsizetype>(history.size(), 2);
  for (qsizetype i = 0; i < shown; ++i) {
    recentCard_->addWidget(recentRow(history[i]));
    if (i + 1 < shown) recentCard_->addWidget(new SettingsDivider);
  }
}
