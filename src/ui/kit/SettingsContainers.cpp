#include "ui/kit/SettingsContainers.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/kit/SettingsControls.h"
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/SettingsTheme.h"

QColor styleColor(SettingsText::Style style, const QPalette& palette) {
  switch (style) {
    case SettingsText::Style::secondary: return SettingsTheme::secondary(palette);
    case SettingsText::Style::tertiary: return SettingsTheme::tertiary(palette);
    case SettingsText::Style::primary: break;
  }
  return SettingsTheme::primary(palette);
}

QVBoxLayout* settingsColumn(QWidget* owner, int spacing, QMargins margins) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return layout;
}

QVBoxLayout* settingsPaneColumn(QWidget* pane, SettingsPaneHeader* header, int spacing) {
  // The groups go into an inner column so that the stretch below them, which keeps a short
  // pane at the top of the detail area, is laid down once here and stays last.
  auto* outer = settingsColumn(pane);
  auto* column = settingsColumn(nullptr, spacing);
  outer->addLayout(column);
  outer->addStretch(1);
  column->addWidget(header);
  return column;
}

QHBoxLayout* settingsRow(QWidget* owner, int spacing, QMargins margins) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return layout;
}

// --- SettingsText

SettingsText::SettingsText(const QString& text, qreal size, QFont::Weight weight, Style style, QWidget* parent)
    : QLabel(text, parent), style_(style) {
  setTextFormat(Qt::PlainText);
  setFont(SettingsTheme::font(size, weight, this));
}

SettingsText* SettingsText::wrapping(const QString& text, qreal size, QFont::Weight weight, Style style,
                                     QWidget* parent) {
  auto* label = new SettingsText(text, size, weight, style, parent);
  label->setWordWrap(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  label->setSizePolicy(policy);
  return label;
}

QLayout* settingsSectionHeading(const QString& title, const QString& subtitle, QWidget* parent) {
  auto* caption = new SettingsText(title, 12.5, QFont::Medium, SettingsText::Style::primary, parent);
  return settingsTitleColumn(
      caption, SettingsText::wrapping(subtitle, 10.5, QFont::Normal, SettingsText::Style::secondary, parent));
}

SettingsText* settingsRowTitle(const QString& title, QWidget* parent) {
  return new SettingsText(title, 13, QFont::Medium, SettingsText::Style::primary, parent);
}

QVBoxLayout* settingsTitleColumn(QWidget* title, QWidget* detail) {
  auto* texts = settingsColumn(nullptr, SettingsMetrics::titleDetailSpacing);
  texts->addWidget(title);
  if (detail) texts->addWidget(detail);
  return texts;
}

QWidget* settingsControls(std::initializer_list<QWidget*> controls) {
  auto* box = new QWidget;
  auto* row = settingsRow(box, SettingsMetrics::controlSpacing);
  for (QWidget* control : controls) row->addWidget(control, 0, Qt::AlignVCenter);
  return box;
}

QColor SettingsText::textColor() const { return styleColor(style_, palette()); }

void SettingsText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, textColor());
  const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) | (wordWrap() ? Qt::TextWordWrap : 0);
  style()->drawItemText(&painter, contentsRect(), flags, colours, isEnabled(), text(), QPalette::WindowText);
}

// --- SettingsSymbol

SettingsSymbol::SettingsSymbol(QString name, qreal size, SettingsText::Style style, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size), style_(style) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SettingsSymbol::SettingsSymbol(QString name, qreal size, SettingsColor tint, QWidget* parent)
    : SettingsSymbol(std::move(name), size, SettingsText::Style::primary, parent) {
  tint_ = tint;
}

QSize SettingsSymbol::sizeHint() const {
  const int side = int(std::ceil(size_ * 1.2));
  return {side, side};
}

void SettingsSymbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const qreal side = size_ * 1.2;
  const QColor color = tint_ ? SettingsTheme::color(*tint_, this) : styleColor(style_, palette());
  SettingsSymbols::paint(painter, name_, QRectF(0, 0, side, side), color);
}

// --- SettingsCard

SettingsCard::SettingsCard(QWidget* parent) : QWidget(parent), layout_(settingsColumn(this)) {
  layout_->setAlignment(Qt::AlignTop);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Rows fill the width; content with a narrower maximum stays at the leading edge.
void SettingsCard::addWidget(QWidget* widget) { layout_->addWidget(widget); }

void SettingsCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  using SettingsMetrics::cardBorder;
  painter.setPen(QPen(SettingsTheme::color(SettingsColor::border, this), cardBorder));
  painter.setBrush(SettingsTheme::color(SettingsColor::card, this));
  const qreal half = cardBorder / 2;
  painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), SettingsMetrics::cardRadius,
                          SettingsMetrics::cardRadius);
}

// --- SettingsNote

SettingsNote::SettingsNote(const QString& text, const QString& icon, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 0, 0, 0);
  row->setSpacing(6);
  symbol_ = new SettingsSymbol(icon, 10.5, SettingsText::Style::tertiary, this);
  label_ = SettingsText::wrapping(text, 11, QFont::Normal, SettingsText::Style::tertiary, this);
  row->addWidget(symbol_, 0, Qt::AlignTop);
  row->addWidget(label_, 1, Qt::AlignTop);
}

// --- SettingsGroup

SettingsGroup::SettingsGroup(const QString& label, QString icon, std::optional<QString> note, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)) {
  auto* column = settingsColumn(this, SettingsMetrics::captionSpacing);
  caption_ = new SettingsText(label, 11, QFont::DemiBold, SettingsText::Style::secondary, this);
  caption_->setContentsMargins(SettingsMetrics::captionIndent, 0, 0, 0);
  card_ = new SettingsCard(this);
  column->addWidget(caption_);
  column->addWidget(card_);
  if (note) {
    note_ = new SettingsNote(*note, QStringLiteral("info.circle"), this);
    column->addWidget(note_);
  }
}

// --- SettingsPaneHeader

SettingsPaneHeader::SettingsPaneHeader(const QString& title, const QString& subtitle, SettingsStatusPill* pill,
                                       QWidget* parent)
    : QWidget(parent), pill_(pill) {
  auto* row = settingsRow(this, 12, QMargins(0, 2, 0, 0));
  auto* texts = settingsColumn(nullptr, 4);
  title_ = new SettingsText(title, 22, QFont::Bold, SettingsText::Style::primary, this);
  subtitle_ = SettingsText::wrapping(subtitle, 13, QFont::Normal, SettingsText::Style::secondary, this);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  row->setAlignment(texts, Qt::AlignTop);
  if (pill_) {
    pill_->setParent(this);
    row->addWidget(pill_, 0, Qt::AlignTop | Qt::AlignRight);
  }
}

// --- SettingsRow

SettingsRow::SettingsRow(const QString& title, std::optional<QString> subtitle, QWidget* leading, QWidget* trailing,
                         QWidget* parent)
    : QWidget(parent) {
  auto* row = settingsRow(this, SettingsMetrics::rowSpacing, SettingsMetrics::rowPadding);
  if (leading) row->addWidget(leading, 0, Qt::AlignVCenter);
  title_ = settingsRowTitle(title, this);
  if (subtitle)
    subtitle_ = SettingsText::wrapping(*subtitle, 11.5, QFont::Normal, SettingsText::Style::secondary, this);
  row->addLayout(settingsTitleColumn(title_, subtitle_), 1);
  if (trailing) {
    row->addSpacing(SettingsMetrics::rowControlGap - row->spacing());
    row->addWidget(trailing, 0, Qt::AlignVCenter);
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// --- SettingsDivider

SettingsDivider::SettingsDivider(QWidget* parent) : QWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), SettingsTheme::color(SettingsColor::border, this));
}

// --- SettingsEmptyState

SettingsEmptyState::SettingsEmptyState(const QString& icon, const QString& title, const QString& message,
                                       QWidget* parent)
    : QWidget(parent) {
  auto* column = settingsColumn(this, 7, QMargins(0, 26, 0, 26));
  column->addWidget(new SettingsSymbol(icon, 20, SettingsText::Style::tertiary, this), 0, Qt::AlignHCenter);
  auto* heading = new SettingsText(title, 12, QFont::Medium, SettingsText::Style::primary, this);
  column->addWidget(heading, 0, Qt::AlignHCenter);
  auto* text = SettingsText::wrapping(message, 11, QFont::Normal, SettingsText::Style::secondary, this);
  text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(text);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}
