#include "ui/settings/OutputPane.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/AppModel.h"
#include "ui/kit/SettingsButton.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/SettingsTheme.h"
#include "ui/settings/SettingsOverlayThumbnail.h"

namespace {

using Style = SettingsText::Style;

// A symbol in the accent colour, resolved when it paints.
class AccentSymbol final : public QWidget {
 public:
  AccentSymbol(QString name, qreal size, QWidget* parent = nullptr)
      : QWidget(parent), name_(std::move(name)), size_(size) {
    const int side = int(std::ceil(size_ * 1.2));
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    SettingsSymbols::paint(painter, name_, QRectF(rect()), SettingsTheme::color(SettingsColor::accent, this));
  }

 private:
  QString name_;
  qreal size_;
};

}  // namespace

// --- OutputPipelineNode

OutputPipelineNode::OutputPipelineNode(const QString& title, const QString& subtitle, const QString& icon, bool active,
                                       QWidget* parent)
    : QWidget(parent), title_(title), active_(active), fade_(new QGraphicsOpacityEffect(this)) {
  auto* row = settingsRow(this, 7, QMargins(9, 7, 9, 7));
  tile_ = new SettingsIconTile(icon, QColor(), 24, this);
  row->addWidget(tile_, 0, Qt::AlignVCenter);
  auto* texts = settingsColumn(nullptr);
  texts->addWidget(new SettingsText(title, 10.5, QFont::Medium, Style::primary, this));
  texts->addWidget(new SettingsText(subtitle, 9, QFont::Normal, Style::secondary, this));
  row->addLayout(texts);
  row->addStretch(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setGraphicsEffect(fade_);
  applyState();
}

void OutputPipelineNode::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  applyState();
}

qreal OutputPipelineNode::opacity() const { return fade_->isEnabled() ? fade_->opacity() : 1.0; }

void OutputPipelineNode::applyState() {
  tile_->setTint(SettingsTheme::color(active_ ? SettingsColor::accent : SettingsColor::faintText, this));
  fade_->setOpacity(0.65);
  fade_->setEnabled(!active_);
  update();
}

void OutputPipelineNode::changeEvent(QEvent* event) {
  // The tile's tint is a colour of the scheme in use: a new palette takes the other value.
  if (event->type() == QEvent::PaletteChange) applyState();
  QWidget::changeEvent(event);
}

void OutputPipelineNode::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  SettingsTheme::fillAndStrokeInside(
      painter, QRectF(rect()), 8,
      SettingsTheme::color(active_ ? SettingsColor::accentSoft : SettingsColor::cardMuted, this),
      SettingsTheme::color(active_ ? SettingsColor::accentRing : SettingsColor::border, this));
}

// --- OutputOverlayTile

OutputOverlayTile::OutputOverlayTile(OverlayStyle style, QWidget* parent) : QAbstractButton(parent), style_(style) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = settingsColumn(this);
  auto* framed = settingsColumn(nullptr, 0, QMargins(5, 5, 5, 5));
  thumbnail_ = new SettingsOverlayThumbnail(style, this);
  framed->addWidget(thumbnail_);
  column->addLayout(framed);

  auto* caption = settingsRow(nullptr, 8, QMargins(10, 6, 10, 9));
  auto* texts = settingsColumn(nullptr, 1);
  texts->addWidget(new SettingsText(label(style), 11.5, QFont::DemiBold, Style::primary, this));
  auto* description = SettingsText::wrapping(detail(style), 9.5, QFont::Normal, Style::secondary, this);
  // Two lines at most: the description never pushes the tiles apart.
  description->setMaximumHeight(2 * description->fontMetrics().lineSpacing());
  texts->addWidget(description);
  caption->addLayout(texts, 1);
  caption->addSpacing(4);
  checkmark_ = new AccentSymbol(QStringLiteral("checkmark"), 9, this);
  checkmark_->setVisible(false);
  caption->addWidget(checkmark_, 0, Qt::AlignTop);
  column->addLayout(caption);
  setAccessibleName(label(style));
}

void OutputOverlayTile::setSelected(bool selected) {
  selected_ = selected;
  checkmark_->setVisible(selected);
  setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
  update();
}

void OutputOverlayTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  SettingsTheme::fillAndStrokeInside(
      painter, box, 10, SettingsTheme::color(SettingsColor::card, this),
      SettingsTheme::color(selected_ ? SettingsColor::accent : SettingsColor::border, this), selected_ ? 1.5 : 1.0);
  if (hasFocus()) {
    painter.setPen(QPen(SettingsTheme::color(SettingsColor::accentRing, this), 3));
    painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 8.5, 8.5);
  }
}

// --- OutputPane

OutputPane::OutputPane(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* column = settingsPaneColumn(this, new SettingsPaneHeader(
      QStringLiteral("Output"),
      QStringLiteral("Where the text goes, how it gets there, and what you see while talking."), nullptr, this));

  const auto save = [this](bool) { model_.persistPreferences(); };
  auto* insertion =
      new SettingsGroup(QStringLiteral("Insertion"), QStringLiteral("text.cursor"), insertionNote(), this);
  note_ = insertion->note();
  autoInsert_ = new SettingsToggle(
      {&model_, &AppModel::autoInsert, &AppModel::setAutoInsert, &AppModel::autoInsertChanged}, save);
  insertion->card()->addWidget(new SettingsRow(
      QStringLiteral("Type into the frontmost app"),
      QStringLiteral("Finishing a dictation inserts the cleaned text at the cursor."), nullptr, autoInsert_));
  insertion->card()->addWidget(new SettingsDivider);
  // Stays usable while automatic insertion is off: it decides the next insertion once that is on.
  directInsertion_ = new SettingsToggle(
      {&model_, &AppModel::useDirectInsertion, &AppModel::setUseDirectInsertion, &AppModel::useDirectInsertionChanged},
      save);
  insertion->card()->addWidget(
      new SettingsRow(QStringLiteral("Insert without the clipboard"),
                      QStringLiteral("Tries Accessibility, then synthetic typing, then pastes; browsers, Slack, notes "
                                     "and Electron apps get the paste first."),
                      nullptr, directInsertion_));
  insertion->card()->addWidget(new SettingsDivider);
  insertion->card()->addWidget(pipeline());
  column->addWidget(insertion);

  auto* overlay =
      new SettingsGroup(QStringLiteral("Overlay"), QStringLiteral("rectangle.on.rectangle"), std::nullopt, this);
  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(SettingsMetrics::blockInset, 11, SettingsMetrics::blockInset, 11);
  headerRow->addLayout(
      settingsSectionHeading(QStringLiteral("Style"),
                             QStringLiteral("Shown while listening and just after the text lands."), header),
      1);
  preview_ = new SettingsButton(QStringLiteral("Preview"), SettingsButton::Kind::desktop, std::nullopt, header);
  preview_->setFont(SettingsTheme::font(10.5, QFont::Medium, preview_));
  preview_->setIconSize(QSize(11, 11));
  refreshPreviewIcon();
  connect(preview_, &QPushButton::clicked, this, [this] { model_.previewOverlay(); });
  headerRow->addWidget(preview_, 0, Qt::AlignVCenter);
  overlay->card()->addWidget(header);
  overlay->card()->addWidget(new SettingsDivider);
  auto* tiles = new QWidget;
  auto* tileRow = settingsRow(tiles, 9, QMargins(10, 10, 10, 10));
  for (const OverlayStyle style : allOverlayStyles) tileRow->addWidget(makeOverlayTile(style), 1);
  overlay->card()->addWidget(tiles);
  column->addWidget(overlay);

  connect(&model_, &AppModel::autoInsertChanged, this, &OutputPane::refresh);
  connect(&model_, &AppModel::useDirectInsertionChanged, this, &OutputPane::refresh);
  connect(&model_, &AppModel::overlayStyleChanged, this, &OutputPane::refresh);
  refresh();
}

QString OutputPane::insertionNote() const {
  if (!model_.autoInsert())
    return QStringLiteral(
        "Automatic insertion is off. Dictations stay in the overlay and history so you can copy them manually.");
  // Some apps are pasted into before either direct path is tried: the note says so rather than
  // promise that the clipboard stays untouched.
  if (model_.useDirectInsertion())
    return QStringLiteral(
        "Browsers, Slack, notes and Electron apps get a paste first; elsewhere the clipboard is touched only if both "
        "direct paths fail. Clipboard managers may record pasted dictations.");
  return QStringLiteral(
      "Every insertion uses the clipboard and a synthesized Ctrl+V. Your previous clipboard is restored, but clipboard "
      "managers may record dictations.");
}

QWidget* OutputPane::pipeline() {
  auto* diagram = new QWidget;
  auto* row = settingsRow(diagram, 5, QMargins(SettingsMetrics::blockInset, 12, SettingsMetrics::blockInset, 12));
  const bool on = model_.autoInsert();
  const bool direct = model_.useDirectInsertion();
  const auto arrow = [diagram] {
    return new SettingsSymbol(QStringLiteral("arrow.right"), 9, Style::tertiary, diagram);
  };
  row->addWidget(pipelineNode(QStringLiteral("Accessibility"), QStringLiteral("Direct write"),
                              QStringLiteral("person.crop.circle"), on && direct),
                 1);
  row->addWidget(arrow(), 0, Qt::AlignVCenter);
  row->addWidget(pipelineNode(QStringLiteral("Typing"), QStringLiteral("Synthetic keys"), QStringLiteral("keyboard"),
                              on && direct),
                 1);
  row->addWidget(arrow(), 0, Qt::AlignVCenter);
  row->addWidget(pipelineNode(QStringLiteral("Paste"), QStringLiteral("Fallback only"),
                              QStringLiteral("doc.on.clipboard"), on && !direct),
                 1);
  return diagram;
}

OutputPipelineNode* OutputPane::pipelineNode(const QString& title, const QString& subtitle, const QString& icon,
                                             bool active) {
  auto* node = new OutputPipelineNode(title, subtitle, icon, active);
  nodes_.append(node);
  return node;
}

OutputOverlayTile* OutputPane::makeOverlayTile(OverlayStyle style) {
  auto* tile = new OutputOverlayTile(style);
  connect(tile, &QAbstractButton::clicked, this, [this, style] { chooseStyle(style); });
  tiles_.append(tile);
  return tile;
}

OutputOverlayTile* OutputPane::overlayTile(OverlayStyle style) const {
  for (OutputOverlayTile* tile : tiles_)
    if (tile->style() == style) return tile;
  return nullptr;
}

void OutputPane::chooseStyle(OverlayStyle style) {
  model_.setOverlayStyle(style);
  // Also for the style already chosen: a second click replays the preview.
  model_.persistPreferences();
  model_.previewOverlay();
}

void OutputPane::refresh() {
  note_->label()->setText(insertionNote());
  const bool on = model_.autoInsert();
  const bool direct = model_.useDirectInsertion();
  nodes_[0]->setActive(on && direct);
  nodes_[1]->setActive(on && direct);
  nodes_[2]->setActive(on && !direct);
  for (OutputOverlayTile* tile : tiles_) tile->setSelected(tile->style() == model_.overlayStyle());
}

void OutputPane::refreshPreviewIcon() {
  // In the colour of the button's own title.
  preview_->setIcon(SettingsSymbols::icon(QStringLiteral("play.fill"), palette().color(QPalette::ButtonText), 11));
}

void OutputPane::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange && preview_) refreshPreviewIcon();
  QWidget::changeEvent(event);
}
