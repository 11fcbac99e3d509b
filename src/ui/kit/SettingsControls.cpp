#include "ui/kit/SettingsControls.h"

#include <QApplication>
#include <cmath>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/SettingsTheme.h"

namespace {

using SettingsTheme::color;

// Calls slot whenever the bound property signals a change.
void follow(const SettingsBinding& binding, QObject* receiver, const char* slot) {
  const QMetaMethod notify = binding.notifySignal();
  if (!binding.object() || !notify.isValid()) return;
  const int index = receiver->metaObject()->indexOfSlot(slot);
  QObject::connect(binding.object(), notify, receiver, receiver->metaObject()->method(index));
}

// A pill's text, in the pill's tone.
class PillText final : public QLabel {
 public:
  PillText(const QString& text, SettingsStatusPill* pill) : QLabel(text, pill), pill_(pill) {
    setTextFormat(Qt::PlainText);
    setFont(SettingsTheme::font(11.5, QFont::Medium, pill));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(pill_->toneColor());
    // The label lies over the whole pill, so that a glyph reaching left of its place is not cut.
    painter.drawText(QRectF(12, 0, width() - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  SettingsStatusPill* pill_;
};

}  // namespace

// --- SettingsStatusPill

SettingsStatusPill::SettingsStatusPill(QString text, Tone tone, QWidget* parent)
    : QWidget(parent), label_(new PillText(text, this)), tone_(tone) {
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString SettingsStatusPill::text() const { return label_->text(); }

void SettingsStatusPill::setText(const QString& text) {
  label_->setText(text);
  updateGeometry();
  update();
}

void SettingsStatusPill::setTone(Tone tone) {
  tone_ = tone;
  update();
}

QColor SettingsStatusPill::toneColor() const {
  switch (tone_) {
    case Tone::green: return color(SettingsColor::green, this);
    case Tone::amber: return color(SettingsColor::amber, this);
    case Tone::accent: return color(SettingsColor::accent, this);
    case Tone::neutral: break;
  }
  return SettingsTheme::secondary(palette());
}

QSize SettingsStatusPill::sizeHint() const {
  const QFontMetricsF metrics(label_->font());
  return QSizeF(6 + 6 + metrics.horizontalAdvance(label_->text()), std::max<qreal>(6, metrics.height())).toSize() +
         QSize(1, 0);
}

void SettingsStatusPill::resizeEvent(QResizeEvent*) { label_->setGeometry(rect()); }

void SettingsStatusPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(toneColor());
  painter.drawEllipse(QRectF(0, (height() - 6) / 2.0, 6, 6));
}

// --- SettingsCountBadge

SettingsCountBadge::SettingsCountBadge(qint64 count, QWidget* parent) : QWidget(parent), count_(count) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsCountBadge::setCount(qint64 count) {
  count_ = count;
  updateGeometry();
  update();
}

QFont SettingsCountBadge::digitsFont() const { return SettingsTheme::font(9.5, QFont::DemiBold, this); }

QSize SettingsCountBadge::sizeHint() const {
  const qreal digits = QFontMetricsF(digitsFont()).horizontalAdvance(QString::number(count_));
  return {int(std::ceil(digits + 10)), 16};
}

void SettingsCountBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, width(), 16);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color(SettingsColor::accentSoft, this));
  painter.drawRoundedRect(box, 8, 8);
  painter.setPen(color(SettingsColor::accent, this));
  painter.setFont(digitsFont());
  painter.drawText(box, Qt::AlignCenter, QString::number(count_));
}

// --- SettingsDot

SettingsDot::SettingsDot(SettingsColor tone, int side, QWidget* parent) : QWidget(parent), tone_(tone) {
  setFixedSize(side, side);
}

void SettingsDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(SettingsTheme::color(tone_, this));
  painter.drawEllipse(QRectF(rect()));
}

// --- SettingsIconTile

SettingsIconTile::SettingsIconTile(QString symbol, QColor tint, int size, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(tint), side_(size) {
  setFixedSize(size, size);
}

void SettingsIconTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(SettingsTheme::withOpacity(tint_, 0.12));
  painter.drawRoundedRect(QRectF(0, 0, side_, side_), cornerRadius(), cornerRadius());
  const qreal s = symbolSize();
  SettingsSymbols::paint(painter, symbol_, QRectF((side_ - s) / 2, (side_ - s) / 2, s, s), tint_);
}

// --- SettingsToggle

SettingsToggle::SettingsToggle(SettingsBinding bound, std::function<void(bool)> onChange, QWidget* parent)
    : QAbstractButton(parent), binding_(std::move(bound)), onChange_(std::move(onChange)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // The click only writes the property; its notify signal, like any other change, reaches
  // propertyChanged, so a click and a change from elsewhere report alike, and only once.
  connect(this, &QAbstractButton::clicked, this, [this] { binding_.write(!isOn()); });
  follow(binding_, this, "propertyChanged()");
}

void SettingsToggle::showEvent(QShowEvent* event) {
  shown_ = isOn();
  QAbstractButton::showEvent(event);
}

void SettingsToggle::propertyChanged() {
  const bool value = isOn();
  update();
  if (!isVisible() || value == shown_) return;
  shown_ = value;
  if (onChange_) onChange_(value);
}

void SettingsToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool on = isOn();
  const QRectF track(0.5, 0.5, 31, 17);
  painter.setPen(Qt::NoPen);
  painter.setBrush(on ? color(SettingsColor::accent, this) : color(SettingsColor::borderStrong, this));
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const qreal knob = track.height() - 3;
  const QRectF knobRect(on ? track.right() - 1.5 - knob : track.left() + 1.5, track.top() + 1.5, knob, knob);
  painter.setBrush(QColor(0, 0, 0, 40));
  painter.drawEllipse(knobRect.translated(0, 0.5));
  painter.setBrush(Qt::white);
  painter.drawEllipse(knobRect);
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(SettingsColor::accentRing, this), 2));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  }
}

// --- SettingsSegmentedControl

SettingsSegmentedControl::SettingsSegmentedControl(Options options, SettingsBinding selection, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(std::move(selection)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(28);
  follow(selection_, this, "propertyChanged()");
  describeSelection();
}

void SettingsSegmentedControl::propertyChanged() {
  describeSelection();
  update();
}

void SettingsSegmentedControl::describeSelection() {
  const int selected = selectedIndex();
  setAccessibleDescription(selected < 0 ? QString() : QStringLiteral("%1 selected").arg(options_[selected].second));
}

QFont SettingsSegmentedControl::titleFont() const { return SettingsTheme::font(11.5, QFont::Medium, this); }

int SettingsSegmentedControl::selectedIndex() const {
  const QVariant value = selection_.read();
  for (int i = 0; i < options_.size(); ++i)
    if (options_[i].first == value) return i;
  return -1;
}

QRect SettingsSegmentedControl::segmentRect(int index) const {
  const int count = int(options_.size());
  if (index < 0 || index >= count) return {};
  const qreal inner = width() - 4 - (count - 1);
  const qreal left = 2 + index * (inner / count + 1);
  return QRectF(left, 2, inner / count, 24).toAlignedRect();
}

QSize SettingsSegmentedControl::sizeHint() const {
  const QFontMetricsF metrics(titleFont());
  qreal widest = 0;
  for (const auto& option : options_) widest = std::max(widest, metrics.horizontalAdvance(option.second));
  const qreal count = qreal(options_.size());
  return {int(std::ceil(4 + count * (widest + 24) + std::max<qreal>(0, count - 1))), 28};
}

void SettingsSegmentedControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color(SettingsColor::segmentTrack, this));
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
  const int selected = selectedIndex();
  painter.setFont(titleFont());
  for (int i = 0; i < options_.size(); ++i) {
    const QRectF segment = segmentRect(i);
    if (i == selected) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0, 0, 0, int(0.14 * 255)));
      painter.drawRoundedRect(segment.translated(0, 1), 6, 6);
      painter.setBrush(color(SettingsColor::card, this));
      painter.drawRoundedRect(segment, 6, 6);
    }
    painter.setPen(i == selected ? SettingsTheme::primary(palette()) : SettingsTheme::secondary(palette()));
    painter.drawText(segment, Qt::AlignCenter, options_[i].second);
  }
}

void SettingsSegmentedControl::mousePressEvent(QMouseEvent* event) {
  pressed_ = -1;
  for (int i = 0; i < options_.size(); ++i)
    if (segmentRect(i).contains(event->position().toPoint())) pressed_ = i;
}

void SettingsSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
  const int pressed = std::exchange(pressed_, -1);
  if (pressed < 0 || !segmentRect(pressed).contains(event->position().toPoint())) return;
  selection_.write(options_[pressed].first);
  update();
}

// --- SettingsField

void settingsFieldColours(QLineEdit* field) {
  const QWidget* parent = field->parentWidget();
  const QPalette inherited = parent ? parent->palette() : QApplication::palette();
  const QColor text = SettingsTheme::primary(inherited);
  const QColor placeholder = SettingsTheme::tertiary(inherited);
  const QPalette& current = field->palette();
  if (current.color(QPalette::Text) == text && current.color(QPalette::PlaceholderText) == placeholder &&
      current.color(QPalette::Base) == Qt::transparent)
    return;
  QPalette colours = current;
  colours.setColor(QPalette::Text, text);
  colours.setColor(QPalette::PlaceholderText, placeholder);
  colours.setColor(QPalette::Base, Qt::transparent);
  field->setPalette(colours);
}

// --- SettingsPlainLine

SettingsPlainLine::SettingsPlainLine(const QString& placeholder, qreal pixels, QFont::Weight weight, QWidget* parent)
    : QLineEdit(parent) {
  setFrame(false);
  setPlaceholderText(placeholder);
  setFont(SettingsTheme::font(pixels, weight, this));
  setTextMargins(0, 0, 0, 0);
}

void SettingsPlainLine::paintEvent(QPaintEvent* event) {
  settingsFieldColours(this);
  QLineEdit::paintEvent(event);
}

// --- SettingsSymbolButton

SettingsSymbolButton::SettingsSymbolButton(QString symbol, qreal size, ColorOf color, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), size_(size), color_(std::move(color)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsSymbolButton::setSymbol(const QString& symbol) {
  symbol_ = symbol;
  update();
}

QSize SettingsSymbolButton::sizeHint() const {
  const int side = int(std::ceil(size_ * 1.2)) + 4;
  return {side, side};
}

void SettingsSymbolButton::paintEvent(QPaintEvent*) {
  if (shown && !shown()) return;
  QPainter painter(this);
  const QColor tint = isDown() && pressedColor_ ? pressedColor_(this) : color_(this);
  const qreal side = size_ * 1.2;
  SettingsSymbols::paint(painter, symbol_, QRectF((width() - side) / 2, (height() - side) / 2, side, side), tint);
  if (hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color(SettingsColor::accentRing, this), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  }
}

// --- SettingsField

SettingsField::SettingsField(QString placeholder, SettingsBinding text, bool isSecure, int width, QWidget* parent)
    : QLineEdit(parent), binding_(std::move(text)) {
  setFrame(false);
  setPlaceholderText(placeholder);
  setFont(SettingsTheme::font(12, QFont::Normal, this));
  setTextMargins(9, 0, 9, 0);
  setFixedHeight(27);
  if (width > 0) setFixedWidth(width);
  // The rounded background is painted here; the line edit's own panel stays clear.
  QPalette clear = palette();
  clear.setColor(QPalette::Base, Qt::transparent);
  setPalette(clear);
  setSecure(isSecure);
  setText(binding_.read().toString());
  connect(this, &QLineEdit::textEdited, this, [this](const QString& value) { binding_.write(value); });
  follow(binding_, this, "propertyChanged()");
}

void SettingsField::setSecure(bool secure) { setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal); }

void SettingsField::propertyChanged() {
  const QString value = binding_.read().toString();
  if (value != text()) setText(value);
}

void SettingsField::paintEvent(QPaintEvent* event) {
  settingsFieldColours(this);
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color(SettingsColor::borderStrong, this), 1));
    painter.setBrush(color(SettingsColor::field, this));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
  QLineEdit::paintEvent(event);
}

// --- SettingsMenu

SettingsMenu::SettingsMenu(Options options, SettingsBinding selection, int width, std::function<void()> onChange,
                           std::function<void(const QVariant&)> choose, QWidget* parent)
    : QComboBox(parent),
      options_(std::move(options)),
      selection_(std::move(selection)),
      onChange_(std::move(onChange)),
      choose_(std::move(choose)) {
  setFont(SettingsTheme::font(11, QFont::Normal, this));
  for (const auto& [value, label] : options_) addItem(label, value);
  setCurrentIndex(selectedIndex());
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  if (width > 0) {
    setFixedWidth(width);
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= options_.size()) return;
    const QVariant value = options_[index].first;
    if (choose_) {
      choose_(value);
    } else {
      selection_.write(value);
    }
    // A choice the property refused (or an operation that kept it) shows the stored value again.
    setCurrentIndex(selectedIndex());
  });
  follow(selection_, this, "propertyChanged()");
}

void SettingsMenu::setOptions(Options options) {
  if (options == options_) return;
  const QSignalBlocker quiet(this);
  options_ = std::move(options);
  clear();
  for (const auto& [value, label] : options_) addItem(label, value);
  setCurrentIndex(selectedIndex());
}

int SettingsMenu::selectedIndex() const {
  const QVariant value = selection_.read();
  for (int i = 0; i < options_.size(); ++i)
    if (options_[i].first == value) return i;
  return -1;
}

void SettingsMenu::showEvent(QShowEvent* event) {
  shown_ = selection_.read();
  QComboBox::showEvent(event);
}

void SettingsMenu::propertyChanged() {
  setCurrentIndex(selectedIndex());
  const QVariant value = selection_.read();
  if (!isVisible() || value == shown_) return;
  shown_ = value;
  if (onChange_) onChange_();
}
