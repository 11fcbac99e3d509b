#include "ui/settings/PersonalizationPane.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QVBoxLayout>

#include <functional>

#include "core/model/AppModel.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/SettingsButton.h"
#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsControls.h"
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/SettingsTheme.h"

namespace {

using Style = SettingsText::Style;

// A symbol button in a fixed frame, its help the tip and the accessible name.
QAbstractButton* symbolButton(const QString& symbol, qreal size, QSize frame, SettingsSymbolButton::ColorOf color,
                              const QString& help, QWidget* parent) {
  auto* button = new SettingsSymbolButton(symbol, size, std::move(color), parent);
  button->setFixedSize(frame);
  button->setToolTip(help);
  button->setAccessibleName(help);
  return button;
}

// One line of text in the accent colour, shortened in its middle when it gets less room than
// it asks for.
class ChipText final : public QWidget {
 public:
  ChipText(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  QFont textFont() const { return SettingsTheme::font(11, QFont::Medium, this); }
  QString shown() const {
    return QFontMetricsF(textFont()).elidedText(text_, Qt::ElideMiddle, width(), Qt::TextSingleLine);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(textFont());
    return {int(std::ceil(metrics.horizontalAdvance(text_))) + 1, int(std::ceil(metrics.height()))};
  }
  QSize minimumSizeHint() const override {
    const QFontMetricsF metrics(textFont());
    return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))) + 1, int(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(textFont());
    painter.setPen(SettingsTheme::color(SettingsColor::accent, this));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown());
  }

 private:
  QString text_;
};

// The chips' box: no chip grows wider than the box, so a long word is shortened instead of
// running past the card.
class ChipFlow final : public QWidget {
 public:
  explicit ChipFlow(QWidget* parent) : QWidget(parent), flow_(new FlowLayout(6, this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  FlowLayout* flow() const { return flow_; }
  void capChips() {
    for (QWidget* chip : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (chip->maximumWidth() != width()) chip->setMaximumWidth(std::max(1, width()));
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    capChips();
    QWidget::resizeEvent(event);
  }

 private:
  FlowLayout* flow_;
};

// A row field without frame or fill, in the label styles of the palette it inherits.
class PlainField final : public QLineEdit {
 public:
  PlainField(const QString& placeholder, QFont::Weight weight, QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setPlaceholderText(placeholder);
    setFont(SettingsTheme::font(11.5, weight, this));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    settingsFieldColours(this);
    QLineEdit::paintEvent(event);
  }
};

QPushButton* addButton(QWidget* parent) {
  return new SettingsButton(QStringLiteral("Add"), SettingsButton::Kind::desktop, std::nullopt, parent);
}

// Off screen at once, freed once the event that removed it (perhaps its own click) is done.
void retire(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

QColor tertiaryOf(const QWidget* widget) { return SettingsTheme::tertiary(widget->palette()); }

}  // namespace

// --- ReplacementBinding

WordReplacement ReplacementBinding::read() const {
  if (!model_ || position_ < 0 || position_ >= model_->wordReplacements().size())
    return WordReplacement::make(QString(), QString());
  return model_->wordReplacements().at(position_);
}

void ReplacementBinding::write(const WordReplacement& entry) const {
  if (!model_ || position_ < 0 || position_ >= model_->wordReplacements().size()) return;
  model_->replaceWordReplacement(position_, entry);
}

// --- VocabularyChip

VocabularyChip::VocabularyChip(const QString& word, QWidget* parent) : QWidget(parent), word_(word) {
  auto* row = settingsRow(this, 5, QMargins(8, 0, 8, 0));
  label_ = new ChipText(word, this);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  remove_ = symbolButton(
      QStringLiteral("xmark"), 7.5, QSize(9, 9),
      [](const QWidget* w) { return SettingsTheme::withOpacity(SettingsTheme::color(SettingsColor::accent, w), 0.6); },
      QStringLiteral("Remove from vocabulary"), this);
  row->addWidget(remove_, 0, Qt::AlignVCenter);
  setFixedHeight(23);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString VocabularyChip::shownText() const { return static_cast<ChipText*>(label_)->shown(); }

void VocabularyChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  SettingsTheme::fillAndStrokeInside(painter, box, box.height() / 2,
                                     SettingsTheme::color(SettingsColor::accentSoft, this),
                                     SettingsTheme::color(SettingsColor::accentRing, this));
}

// --- ReplacementRow

ReplacementRow::ReplacementRow(AppModel& model, ReplacementBinding binding, QWidget* parent)
    : QWidget(parent), model_(model), binding_(binding), shown_(binding.read()) {
  auto* row = settingsRow(this, SettingsMetrics::controlSpacing, QMargins(0, 6, 0, 6));
  heard_ = new PlainField(QStringLiteral("Heard"), QFont::Normal, this);
  written_ = new PlainField(QStringLiteral("Write as"), QFont::Medium, this);
  heard_->setText(shown_.heard);
  written_->setText(shown_.replacement);
  row->addWidget(heard_, 1);
  row->addWidget(new SettingsSymbol(QStringLiteral("arrow.right"), 9, Style::tertiary, this), 0, Qt::AlignVCenter);
  row->addWidget(written_, 1);
  remove_ = symbolButton(QStringLiteral("trash"), 10, QSize(20, 20), tertiaryOf, QStringLiteral("Remove replacement"),
                         this);
  row->addWidget(remove_, 0, Qt::AlignVCenter);

  // Each keystroke writes the whole entry back at the row's position; the pane hears the
  // change from the model and saves it.
  connect(heard_, &QLineEdit::textEdited, this, [this](const QString& text) {
    WordReplacement entry = binding_.read();
    entry.heard = text;
    binding_.write(entry);
  });
  connect(written_, &QLineEdit::textEdited, this, [this](const QString& text) {
    WordReplacement entry = binding_.read();
    entry.replacement = text;
    binding_.write(entry);
  });
  connect(remove_, &QAbstractButton::clicked, this, [this] { model_.removeReplacement(binding_.read().id); });
}

void ReplacementRow::display(const WordReplacement& entry) {
  shown_ = entry;
  if (heard_->text() != entry.heard) heard_->setText(entry.heard);
  if (written_->text() != entry.replacement) written_->setText(entry.replacement);
}

// --- PersonalizationPane

PersonalizationPane::PersonalizationPane(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* column = settingsPaneColumn(this, new SettingsPaneHeader(
      QStringLiteral("Personalization"),
      QStringLiteral("Teach the recognizer your names, jargon, and preferred spellings."), nullptr, this));
  auto* group = new SettingsGroup(QStringLiteral("Vocabulary"), QStringLiteral("text.book.closed"),
                                  QStringLiteral("Vocabulary is passed to provider transcription as a prompt; the "
                                                 "on-device recognizer doesn\u2019t use it."),
                                  this);
  group->card()->addWidget(vocabularySection());
  group->card()->addWidget(new SettingsDivider);
  group->card()->addWidget(replacementSection());
  column->addWidget(group);

  connect(&model_, &AppModel::customVocabularyChanged, this, &PersonalizationPane::refreshVocabulary);
  connect(&model_, &AppModel::wordReplacementsChanged, this, &PersonalizationPane::refreshReplacements);
  connect(this, &PersonalizationPane::newVocabularyChanged, this, &PersonalizationPane::refreshButtons);
  connect(this, &PersonalizationPane::draftHeardChanged, this, &PersonalizationPane::refreshButtons);
  connect(this, &PersonalizationPane::draftWrittenChanged, this, &PersonalizationPane::refreshButtons);
  refreshVocabulary();
  refreshReplacements();
  refreshButtons();
}

QWidget* PersonalizationPane::vocabularySection() {
  auto* section = new QWidget;
  auto* column = settingsColumn(section, SettingsMetrics::sectionSpacing, SettingsMetrics::sectionPadding);
  auto* header = new QHBoxLayout;
  header->addLayout(settingsSectionHeading(QStringLiteral("Names and terms"),
                                           QStringLiteral("Words and names the recognizer should expect."), section),
                    1);
  badge_ = new SettingsCountBadge(0, section);
  header->addWidget(badge_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  vocabularyEmpty_ = new SettingsText(QStringLiteral("No vocabulary yet. Add names or terms below."), 11, QFont::Normal,
                                      Style::tertiary, section);
  column->addWidget(vocabularyEmpty_);
  chipsBox_ = new ChipFlow(section);
  column->addWidget(chipsBox_);

  auto* add = settingsRow(nullptr, SettingsMetrics::controlSpacing);
  vocabularyField_ =
      new SettingsField(QStringLiteral("Add a name or term"),
                        {this, &PersonalizationPane::newVocabulary, &PersonalizationPane::setNewVocabulary,
                         &PersonalizationPane::newVocabularyChanged},
                        false, 0, section);
  connect(vocabularyField_, &QLineEdit::returnPressed, this, &PersonalizationPane::submitVocabulary);
  add->addWidget(vocabularyField_, 1);
  addVocabulary_ = addButton(section);
  connect(addVocabulary_, &QPushButton::clicked, this, &PersonalizationPane::submitVocabulary);
  add->addWidget(addVocabulary_, 0, Qt::AlignVCenter);
  column->addLayout(add);
  return section;
}

QWidget* PersonalizationPane::replacementSection() {
  auto* section = new QWidget;
  auto* column = settingsColumn(section, SettingsMetrics::sectionSpacing, SettingsMetrics::sectionPadding);
  column->addLayout(
      settingsSectionHeading(QStringLiteral("One-pass swaps"),
                             QStringLiteral("Left is what the model tends to hear; right is how you want it "
                                            "written."),
                             section));
  replacementsEmpty_ =
      new SettingsText(QStringLiteral("No replacements yet."), 11, QFont::Normal, Style::tertiary, section);
  replacementsEmpty_->setContentsMargins(0, 2, 0, 2);
  column->addWidget(replacementsEmpty_);
  rowsBox_ = new QWidget(section);
  rowsLayout_ = settingsColumn(rowsBox_);
  column->addWidget(rowsBox_);

  auto* add = settingsRow(nullptr, SettingsMetrics::controlSpacing);
  heardField_ = new SettingsField(QStringLiteral("Heard"),
                                  {this, &PersonalizationPane::draftHeard, &PersonalizationPane::setDraftHeard,
                                   &PersonalizationPane::draftHeardChanged},
                                  false, 0, section);
  add->addWidget(heardField_, 1);
  add->addWidget(new SettingsSymbol(QStringLiteral("arrow.right"), 10, Style::tertiary, section), 0, Qt::AlignVCenter);
  writtenField_ = new SettingsField(QStringLiteral("Write as"),
                                    {this, &PersonalizationPane::draftWritten, &PersonalizationPane::setDraftWritten,
                                     &PersonalizationPane::draftWrittenChanged},
                                    false, 0, section);
  add->addWidget(writtenField_, 1);
  addReplacement_ = addButton(section);
  connect(addReplacement_, &QPushButton::clicked, this, &PersonalizationPane::submitReplacement);
  add->addWidget(addReplacement_, 0, Qt::AlignVCenter);
  column->addLayout(add);
  return section;
}

void PersonalizationPane::setNewVocabulary(const QString& value) {
  if (newVocabulary_ == value) return;
  newVocabulary_ = value;
  Q_EMIT newVocabularyChanged();
}

void PersonalizationPane::setDraftHeard(const QString& value) {
  if (draftHeard_ == value) return;
  draftHeard_ = value;
  Q_EMIT draftHeardChanged();
}

void PersonalizationPane::setDraftWritten(const QString& value) {
  if (draftWritten_ == value) return;
  draftWritten_ = value;
  Q_EMIT draftWrittenChanged();
}

bool PersonalizationPane::draftUsable() const { return WordReplacement{{}, draftHeard_, draftWritten_}.isUsable(); }

void PersonalizationPane::submitVocabulary() {
  const QString word = newVocabulary_.trimmed();
  if (word.isEmpty()) return;
  model_.addVocabulary(word);
  // Emptied also when the model kept its list: the word was there already.
  setNewVocabulary(QString());
}

void PersonalizationPane::submitReplacement() {
  if (!model_.addReplacement(draftHeard_, draftWritten_)) return;
  setDraftHeard(QString());
  setDraftWritten(QString());
}

void PersonalizationPane::refreshButtons() {
  addVocabulary_->setEnabled(!newVocabulary_.trimmed().isEmpty());
  addReplacement_->setEnabled(draftUsable());
}

VocabularyChip* PersonalizationPane::vocabularyChip(const QString& word) {
  auto* chip = new VocabularyChip(word, chipsBox_);
  connect(chip->removeButton(), &QAbstractButton::clicked, this, [this, word] { model_.removeVocabulary(word); });
  return chip;
}

void PersonalizationPane::refreshVocabulary() {
  const QStringList& words = model_.customVocabulary();
  badge_->setCount(words.size());
  vocabularyEmpty_->setVisible(words.isEmpty());
  chipsBox_->setVisible(!words.isEmpty());
  QStringList shown;
  for (const VocabularyChip* chip : chips_) shown.append(chip->word());
  if (shown == words) return;
  auto* flow = static_cast<ChipFlow*>(chipsBox_);
  while (QLayoutItem* item = flow->flow()->takeAt(0)) delete item;
  for (VocabularyChip* chip : chips_) retire(chip);
  chips_.clear();
  for (const QString& word : words) {
    VocabularyChip* chip = vocabularyChip(word);
    flow->flow()->addWidget(chip);
    chips_.append(chip);
  }
  flow->capChips();
}

ReplacementRow* PersonalizationPane::replacementEditor(ReplacementBinding binding) {
  return new ReplacementRow(model_, binding, rowsBox_);
}

void PersonalizationPane::refreshReplacements() {
  const QList<WordReplacement>& entries = model_.wordReplacements();
  replacementsEmpty_->setVisible(entries.isEmpty());
  rowsBox_->setVisible(!entries.isEmpty());

  // Rows are the entries' by id: a row whose entry is still listed is kept with its fields,
  // so one being typed in keeps its focus and cursor; it only learns its new position.
  QHash<QString, ReplacementRow*> byId;
  for (ReplacementRow* row : rows_) byId.insert(row->id(), row);
  QList<ReplacementRow*> next;
  bool edited = false;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const WordReplacement& entry = entries[i];
    ReplacementRow* row = byId.take(entry.id);
    if (row) {
      row->setBinding(replacementBinding(i));
      if (row->shownEntry() != entry) {
        row->display(entry);
        edited = true;
      }
    } else {
      row = replacementEditor(replacementBinding(i));
    }
    next.append(row);
  }
  for (ReplacementRow* gone : byId) retire(gone);

  if (next != rows_) {
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
      if (auto* divider = qobject_cast<SettingsDivider*>(item->widget())) retire(divider);
      delete item;
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
      if (i > 0) rowsLayout_->addWidget(new SettingsDivider(rowsBox_));
      rowsLayout_->addWidget(next[i]);
      next[i]->show();
    }
    rows_ = next;
  }
  // An existing entry changed, by a row here or elsewhere: save it and clean the current
  // transcript with it. A new row or a removal is the model's own operation, which saved.
  if (edited) {
    model_.persistPreferences();
    model_.refreshCleaned();
  }
}
