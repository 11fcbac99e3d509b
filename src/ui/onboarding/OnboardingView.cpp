#include "ui/onboarding/OnboardingView.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/model/AppModel.h"
#include "core/model/Permissions.h"
#include "core/model/Readiness.h"
#include "core/pipeline/AIProvider.h"
#include "core/platform/Accessibility.h"
#include "ui/kit/SettingsButton.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/onboarding/OnboardingControls.h"
#include "ui/onboarding/OnboardingIcon.h"
#include "ui/onboarding/OnboardingShortcutStep.h"
#include "ui/onboarding/OverlayThumbnail.h"

using namespace Onboarding;

namespace {

constexpr int transitionMs = 260;
constexpr int slideDistance = 40;

// One capsule per step, filled with the accent up to the current one.
class ProgressBars : public QWidget {
 public:
  ProgressBars(std::function<int()> step, int lastStep) : step_(std::move(step)), lastStep_(lastStep) {
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int count = lastStep_ + 1;
    const qreal spacing = 5;
    const qreal width = (this->width() - spacing * (count - 1)) / count;
    const QColor filled = SettingsTheme::color(SettingsColor::accent, this);
    const QColor empty = SettingsTheme::withOpacity(SettingsTheme::primary(palette()), 0.11);
    for (int i = 0; i < count; ++i) {
      painter.setBrush(i <= step_() ? filled : empty);
      painter.drawRoundedRect(QRectF(i * (width + spacing), 0, width, 4), 2, 2);
    }
  }

 private:
  std::function<int()> step_;
  int lastStep_;
};

// A selectable card of one overlay style: plain button, card fill, accent border when chosen.
class StyleCard : public QAbstractButton {
 public:
  explicit StyleCard(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  void setSelected(bool selected) {
    selected_ = selected;
    if (checkmark_) checkmark_->setVisible(selected);
    update();
  }
  bool selected() const { return selected_; }
  void setCheckmark(QWidget* checkmark) { checkmark_ = checkmark; }
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
  QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal line = selected_ ? 1.5 : 1;
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setBrush(SettingsTheme::color(SettingsColor::card, this));
    painter.setPen(QPen(SettingsTheme::color(selected_ ? SettingsColor::accent : SettingsColor::border, this), line));
    painter.drawRoundedRect(box, 12, 12);
  }

 private:
  bool selected_ = false;
  QWidget* checkmark_ = nullptr;
};

QString styleName(OverlayStyle style) {
  return style == OverlayStyle::capsule ? QStringLiteral("Capsule") : QStringLiteral("Card");
}
QString styleDescription(OverlayStyle style) {
  return style == OverlayStyle::capsule
             ? QStringLiteral("A single slim line of live text with a level meter and timer.")
             : QStringLiteral("A small card that names the app your words will be typed into.");
}

const QList<float> sampleLevels{0.3f,  0.72f, 0.45f, 0.9f, 0.55f, 0.8f, 0.35f,
                                0.66f, 0.5f,  0.86f, 0.4f, 0.62f, 0.3f, 0.75f};

// Asks for the microphone and then refreshes the model, if it still exists. It holds nothing of
// the view, which may be gone when the answer comes.
QCoro::Task<> requestMicrophoneAccess(QPointer<AppModel> model, std::shared_ptr<AudioInput> input) {
  co_await Permissions::requestMicrophone(std::move(input));
  if (model) model->refreshPermissions();
}

}  // namespace

QStringList OnboardingView::defaultTitles() {
  return {QStringLiteral("Welcome"), QStringLiteral("Microphone"), QStringLiteral("Accessibility"),
          QStringLiteral("Your key"), QStringLiteral("Overlay")};
}

OnboardingView::OnboardingView(AppModel& model, std::function<void()> onFinish, int lastStep, QStringList stepTitles,
                               QWidget* parent)
    : QWidget(parent),
      model_(model),
      onFinish_(std::move(onFinish)),
      lastStep_(std::max(0, lastStep)),
      stepTitles_(std::move(stepTitles)) {
  setFixedSize(fixedSize);
  // The view keeps the keyboard focus, so that typed text (a dictation into this window) lands
  // on no button.
  setFocusPolicy(Qt::StrongFocus);

  auto* root = settingsColumn(this, 0);

  auto* header = new QWidget;
  auto* headerLayout = settingsColumn(header, 8, OnboardingMetrics::headerMargins);
  bars_ = new ProgressBars([this] { return step_; }, lastStep_);
  headerLayout->addWidget(bars_);
  auto* caption = new QHBoxLayout;
  title_ = new Onboarding::Text(QString(), 10.5, QFont::DemiBold, secondaryText());
  counter_ = new Onboarding::Text(QString(), 10.5, QFont::Normal, tertiaryText());
  caption->addWidget(title_);
  caption->addStretch(1);
  caption->addWidget(counter_);
  headerLayout->addLayout(caption);
  root->addWidget(header);

  area_ = new QScrollArea;
  area_->setFrameShape(QFrame::NoFrame);
  area_->setWidgetResizable(true);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setFocusPolicy(Qt::NoFocus);
  area_->viewport()->setAutoFillBackground(false);
  root->addWidget(area_, 1);

  root->addWidget(new SettingsDivider);

  auto* footer = new QWidget;
  auto* footerLayout = settingsRow(footer, 8, OnboardingMetrics::footerMargins);
  skip_ = new SettingsButton(QStringLiteral("Skip for now"), SettingsButton::Kind::plain, SettingsColor::accent);
  back_ = new SettingsButton(QStringLiteral("Back"), SettingsButton::Kind::bordered);
  primary_ = new SettingsButton(QString(), SettingsButton::Kind::prominent);
  for (SettingsButton* button : {skip_, back_, primary_}) button->setSize(SettingsButton::Size::regular);
  footerLayout->addWidget(skip_);
  footerLayout->addStretch(1);
  footerLayout->addWidget(back_);
  footerLayout->addWidget(primary_);
  root->addWidget(footer);

  connect(skip_, &QAbstractButton::clicked, this, [this] { setStep(step_ + 1); });
  connect(back_, &QAbstractButton::clicked, this, [this] { setStep(step_ - 1); });
  connect(primary_, &QAbstractButton::clicked, this, [this] { advance(); });

  connect(&model_, &AppModel::microphoneGrantedChanged, this, [this] {
    updateFooter();
    updateStep();
  });
  connect(&model_, &AppModel::accessibilityGrantedChanged, this, [this] {
    updateFooter();
    updateStep();
  });
  connect(&model_, &AppModel::overlayStyleChanged, this, &OnboardingView::updateStep);
  connect(&model_, &AppModel::shortcutConfigurationChanged, this, &OnboardingView::updateFooter);

  showStep(false);
}

OnboardingView::~OnboardingView() {
  if (transition_) transition_->stop();
}

bool OnboardingView::canAdvance() const {
  if (step_ == 1) return model_.microphoneGranted();
  if (step_ == 2) return model_.accessibilityGranted();
  // A key X11 never reports would leave the user with a shortcut that does nothing.
  if (step_ == 3) return !Readiness::fnOnly(model_.shortcutConfiguration());
  return true;
}

OnboardingShortcutStep* OnboardingView::shortcutStep() const { return shortcutStep_.data(); }

bool OnboardingView::isTransitioning() const {
  return transition_ && transition_->state() == QVariantAnimation::Running;
}

void OnboardingView::setStep(int step) {
  const int next = std::clamp(step, 0, lastStep_);
  if (next == step_) return;
  step_ = next;
  showStep(true);
  model_.refreshPermissions();
}

void OnboardingView::advance() {
  if (step_ >= lastStep_) {
    finish();
    return;
  }
  if (!canAdvance()) return;
  setStep(step_ + 1);
}

void OnboardingView::finish() {
  // Completing the onboarding may make the host drop this view; from here on only locals.
  const std::function<void()> finished = onFinish_;
  model_.completeOnboarding();
  if (finished) finished();
}

void OnboardingView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) {
    model_.refreshPermissions();
    setFocus(Qt::OtherFocusReason);
  }
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // While a recorder records, Return is a key being recorded, not a wish to move on.
    const bool recording = shortcutStep_ && shortcutStep_->isRecording();
    if (!recording && primary_->isVisibleTo(this) && primary_->isEnabled()) primary_->click();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void OnboardingView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), SettingsTheme::color(SettingsColor::window, this));
}

void OnboardingView::updateHeader() {
  title_->setText(stepTitles_.value(step_));
  counter_->setText(QStringLiteral("Step %1 of %2").arg(step_ + 1).arg(lastStep_ + 1));
  bars_->update();
}

void OnboardingView::updateFooter() {
  const bool advanceable = canAdvance();
  skip_->setVisible(step_ >= 1 && step_ < lastStep_ && !advanceable);
  back_->setVisible(step_ >= 1);
  if (step_ < lastStep_) {
    primary_->setText(step_ == 0 ? QStringLiteral("Get started") : QStringLiteral("Continue"));
    primary_->setEnabled(advanceable);
  } else {
    primary_->setText(QStringLiteral("Finish setup"));
    primary_->setEnabled(true);
  }
  primary_->updateGeometry();
}

void OnboardingView::updateStep() {
  const bool microphone = model_.microphoneGranted();
  if (microphonePill_) microphonePill_->setVisible(microphone);
  if (allowButton_) allowButton_->setVisible(!microphone);
  const bool accessibility = model_.accessibilityGranted();
  if (accessibilityPill_) accessibilityPill_->setVisible(accessibility);
  if (accessibilityButtons_) accessibilityButtons_->setVisible(!accessibility);
  for (int i = 0; i < 2; ++i)
    if (auto* card = static_cast<StyleCard*>(styleCards_[i].data()))
      card->setSelected(model_.overlayStyle() == allOverlayStyles[i]);
}

void OnboardingView::showStep(bool animated) {
  updateHeader();
  updateFooter();

  if (transition_) transition_->stop();
  delete outgoing_;
  QWidget* previous = area_->takeWidget();
  if (previous && animated) {
    // The outgoing step fades out as a picture over the area while the new one comes in.
    auto* ghost = new QLabel(area_);
    ghost->setPixmap(previous->grab());
    ghost->setGeometry(area_->viewport()->geometry());
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->setGraphicsEffect(new QGraphicsOpacityEffect(ghost));
    outgoing_ = ghost;
  }
  delete previous;

  microphonePill_ = nullptr;
  allowButton_ = nullptr;
  accessibilityPill_ = nullptr;
  accessibilityButtons_ = nullptr;
  styleCards_ = {};
  shortcutStep_ = nullptr;

  content_ = buildStep();
  content_->setFixedWidth(OnboardingMetrics::contentWidth);

  // A short step stands centred in the area; a long one makes the page taller and scrolls.
  auto* page = new QWidget;
  auto* pageLayout = settingsColumn(page, 0, OnboardingMetrics::pageMargins);
  pageLayout->addStretch(1);
  pageLayout->addWidget(content_, 0, Qt::AlignHCenter);
  pageLayout->addStretch(1);
  area_->setWidget(page);
  // The area would fill the page with the desktop's window colour; the view paints its own.
  page->setAutoFillBackground(false);
  updateStep();
  if (hasFocus() || !focusWidget() || !isAncestorOf(focusWidget())) setFocus(Qt::OtherFocusReason);

  if (!animated) return;
  auto* fadeIn = new QGraphicsOpacityEffect(page);
  fadeIn->setOpacity(0);
  page->setGraphicsEffect(fadeIn);
  if (outgoing_) outgoing_->show();
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(transitionMs);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // A well-damped spring settles like an ease-out curve of the same length.
  animation->setEasingCurve(QEasingCurve::OutCubic);
  QPointer<QWidget> incoming(page);
  QPointer<QLabel> ghost(qobject_cast<QLabel*>(outgoing_.data()));
  connect(animation, &QVariantAnimation::valueChanged, this, [incoming, ghost](const QVariant& value) {
    const qreal t = value.toReal();
    if (incoming) {
      if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(incoming->graphicsEffect())) effect->setOpacity(t);
      // Entering from the trailing edge: the left padding shrinks to its resting value.
      incoming->layout()->setContentsMargins(
          OnboardingMetrics::pageMargins + QMargins(int(2 * slideDistance * (1 - t)), 0, 0, 0));
    }
    if (ghost)
      if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(ghost->graphicsEffect())) effect->setOpacity(1 - t);
  });
  connect(animation, &QVariantAnimation::finished, this, [this, incoming] {
    if (incoming) {
      incoming->setGraphicsEffect(nullptr);
      incoming->layout()->setContentsMargins(OnboardingMetrics::pageMargins);
    }
    delete outgoing_;
  });
  transition_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* OnboardingView::buildStep() {
  switch (step_) {
    case 0: return welcome();
    case 1: return microphone();
    case 2: return accessibility();
    case 3: return chooseKey();
    default: return chooseStyle();
  }
}

QWidget* OnboardingView::stepLayout(const QString& symbol, bool brand, const QString& title, const QString& intro,
                                    const QList<QWidget*>& body) {
  auto* step = new QWidget;
  auto* layout = settingsColumn(step, 0);
  layout->addWidget(new OnboardingIcon(symbol, brand), 0, Qt::AlignLeft);
  layout->addSpacing(15);
  layout->addWidget(new Onboarding::Text(title, 24, QFont::Bold, primaryText()));
  if (!intro.isEmpty()) {
    layout->addSpacing(5);
    auto* introduction = new Onboarding::Text(intro, 13, QFont::Normal, secondaryText(), true);
    introduction->setObjectName(QStringLiteral("introduction"));
    introduction->setLineSpacing(2);
    layout->addWidget(introduction);
  }
  if (!body.isEmpty()) {
    layout->addSpacing(18);
    auto* bodyLayout = settingsColumn(nullptr, OnboardingMetrics::bodySpacing);
    for (QWidget* part : body) bodyLayout->addWidget(part);
    layout->addLayout(bodyLayout);
  }
  return step;
}

QWidget* OnboardingView::feature(const QString& symbol, const QString& title, const QString& detail) {
  auto* row = new QWidget;
  auto* layout = settingsRow(row, SettingsMetrics::rowSpacing, SettingsMetrics::rowPadding);
  auto* icon = new QWidget;
  icon->setFixedWidth(18);
  auto* iconLayout = settingsColumn(icon, 0);
  iconLayout->addWidget(new SettingsSymbol(symbol, 14, SettingsColor::accent), 0, Qt::AlignCenter);
  layout->addWidget(icon);
  layout->addLayout(titleAndDetail(title, detail, true), 1);
  return row;
}

QWidget* OnboardingView::welcome() {
  QString privacy = QStringLiteral("Audio and text never leave this computer.");
  if (model_.providerTranscriptionActive())
    privacy = QStringLiteral("Audio goes to %1 for transcription; text for AI features.")
                  .arg(AIProviders::displayName(model_.aiProvider()));
  else if (model_.aiReady() && !model_.aiRunsOnDevice())
    privacy = QStringLiteral("Only the text you dictated or selected is sent to your provider.");

  auto* card = new SettingsCard;
  card->addWidget(feature(QStringLiteral("text.bubble"), QStringLiteral("Speech becomes text"),
                          QStringLiteral("The on-device recogniser. No network needed.")));
  card->addWidget(new SettingsDivider);
  card->addWidget(feature(QStringLiteral("wand.and.stars"), QStringLiteral("Cleanup by rules"),
                          QStringLiteral("Deterministic, so it can never invent words you didn’t say.")));
  card->addWidget(new SettingsDivider);
  card->addWidget(feature(QStringLiteral("lock"), QStringLiteral("Private by design"), privacy));

  return stepLayout(
      QStringLiteral("waveform"), true, QStringLiteral("Lorvane"),
      QStringLiteral("Hold a key, speak, and your words appear in whatever app you’re using — "
                     "punctuated, capitalised and cleaned up."),
      {card, note(QStringLiteral("Every setting can be changed later in Settings."), QStringLiteral("gearshape"))});
}

QWidget* OnboardingView::microphone() {
  auto* card = new SettingsCard;
  auto* content = new QWidget(card);
  card->addWidget(content);
  auto* row = settingsRow(content, 12, OnboardingMetrics::statusPadding);
  row->addLayout(titleAndDetail(QStringLiteral("Microphone access"), QStringLiteral("Lets the app hear you while dictating.")));
  row->addStretch(1);
  row->addSpacing(SettingsMetrics::rowControlGap);
  auto* pill = new SettingsStatusPill(QStringLiteral("Granted"), SettingsStatusPill::Tone::green);
  auto* allow = new SettingsButton(QStringLiteral("Allow access"), SettingsButton::Kind::prominent);
  connect(allow, &QAbstractButton::clicked, this, &OnboardingView::allowMicrophone);
  row->addWidget(pill);
  row->addWidget(allow);
  microphonePill_ = pill;
  allowButton_ = allow;

  const QString second = model_.providerTranscriptionActive()
                             ? QStringLiteral("A temporary audio file is written, sent to %1, then deleted.")
                                   .arg(AIProviders::displayName(model_.aiProvider()))
                             : QStringLiteral("Nothing is recorded to disk.");
  return stepLayout(QStringLiteral("mic.fill"), false, QStringLiteral("Microphone"),
                    QStringLiteral("Lorvane listens only while you hold the key. ") + second,
                    {card, note(QStringLiteral("Your desktop doesn’t ask. You can change or mute the microphone "
                                               "later in your desktop’s sound settings."),
                                QStringLiteral("lock"))});
}

QWidget* OnboardingView::accessibility() {
  auto* card = new SettingsCard;
  auto* content = new QWidget(card);
  card->addWidget(content);
  auto* stack = settingsColumn(content, 10, OnboardingMetrics::statusPadding);
  auto* status = settingsRow(nullptr, 12);
  status->addLayout(
      titleAndDetail(QStringLiteral("Accessibility access"), QStringLiteral("Lets your words land in the app you’re using.")));
  status->addStretch(1);
  status->addSpacing(SettingsMetrics::rowControlGap);
  auto* pill = new SettingsStatusPill(QStringLiteral("Granted"), SettingsStatusPill::Tone::green);
  status->addWidget(pill);
  stack->addLayout(status);

  auto* buttons = new QWidget;
  auto* buttonRow = settingsRow(buttons, 8);
  auto* turnOn = new SettingsButton(QStringLiteral("Turn On"), SettingsButton::Kind::prominent);
  auto* recheck = new SettingsButton(QStringLiteral("Recheck"), SettingsButton::Kind::bordered);
  connect(turnOn, &QAbstractButton::clicked, this, &OnboardingView::turnOnAccessibility);
  connect(recheck, &QAbstractButton::clicked, this, [this] { model_.refreshPermissions(); });
  buttonRow->addWidget(turnOn);
  buttonRow->addWidget(recheck);
  buttonRow->addStretch(1);
  stack->addWidget(buttons);
  accessibilityPill_ = pill;
  accessibilityButtons_ = buttons;

  return stepLayout(
      QStringLiteral("lock.shield.fill"), false, QStringLiteral("Accessibility"),
      QStringLiteral("To type into other apps, Lorvane needs accessibility switched on for your desktop."),
      {card, note(QStringLiteral("“Turn On” switches accessibility on for your whole desktop. Apps "
                                 "that were open before expose their text fields only after you "
                                 "quit and reopen them."),
                  QStringLiteral("info.circle"))});
}

QWidget* OnboardingView::chooseKey() {
  auto* body = new OnboardingShortcutStep(model_);
  shortcutStep_ = body;
  return stepLayout(QStringLiteral("command"), false, QStringLiteral("Choose your key"),
                    QStringLiteral("Pick how you start and stop dictating. You can change this later in Settings."),
                    {body});
}

QWidget* OnboardingView::styleCard(OverlayStyle style) {
  auto* card = new StyleCard;
  card->setObjectName(QStringLiteral("styleCard-") + styleName(style));
  auto* stack = settingsColumn(card, 10, QMargins(12, 12, 12, 12));
  auto* thumbnail = new OverlayThumbnail(style, sampleLevels);
  thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
  stack->addWidget(thumbnail);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(6);
  nameRow->addWidget(new Onboarding::Text(styleName(style), 13, QFont::DemiBold, primaryText()));
  nameRow->addStretch(1);
  nameRow->addSpacing(4);
  auto* checkmark = new SettingsSymbol(QStringLiteral("checkmark.circle.fill"), 12, SettingsColor::accent);
  checkmark->setObjectName(QStringLiteral("checkmark"));
  nameRow->addWidget(checkmark);
  stack->addLayout(nameRow);
  stack->addWidget(new Onboarding::Text(styleDescription(style), 11.5, QFont::Normal, secondaryText(), true));
  stack->addStretch(1);
  for (QWidget* child : card->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  card->setCheckmark(checkmark);
  connect(card, &QAbstractButton::clicked, this, [this, style] { chooseOverlayStyle(style); });
  return card;
}

QWidget* OnboardingView::chooseStyle() {
  auto* cards = new QWidget;
  auto* row = settingsRow(cards, OnboardingMetrics::bodySpacing);
  for (int i = 0; i < 2; ++i) {
    QWidget* card = styleCard(allOverlayStyles[i]);
    styleCards_[i] = card;
    row->addWidget(card, 1);
  }
  auto* preview = new SettingsButton(QStringLiteral("Preview on screen"), SettingsButton::Kind::bordered);
  preview->setSize(SettingsButton::Size::regular);
  connect(preview, &QAbstractButton::clicked, this, [this] { model_.previewOverlay(); });
  return stepLayout(
      QStringLiteral("rectangle.on.rectangle.angled"), false, QStringLiteral("Overlay"),
      QStringLiteral("What you see on screen while you dictate. You can change this any time in Settings."),
      {cards, preview});
}

void OnboardingView::chooseOverlayStyle(OverlayStyle style) {
  if (model_.overlayStyle() != style) model_.setOverlayStyle(style);
  model_.persistPreferences();
}

void OnboardingView::allowMicrophone() {
  requestMicrophoneAccess(QPointer<AppModel>(&model_), model_.platform().audioInput);
}

void OnboardingView::turnOnAccessibility() {
  if (const auto& accessibility = model_.platform().accessibility; accessibility && !accessibility->isTrusted())
    accessibility->promptForTrust();
  model_.refreshPermissions();
}
