#include "ui/onboarding/OnboardingControls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsTheme.h"

namespace Onboarding {

namespace {
ColorRole style(SettingsText::Style style) {
  return [style](const QWidget* widget) { return styleColor(style, widget->palette()); };
}
}  // namespace

ColorRole primaryText() { return style(SettingsText::Style::primary); }
ColorRole secondaryText() { return style(SettingsText::Style::secondary); }
ColorRole tertiaryText() { return style(SettingsText::Style::tertiary); }

namespace {

// Lays `text` out in lines no wider than `width` (unbounded when negative), each line
// `extra` further from the last; returns the height taken.
qreal layOut(QTextLayout& layout, qreal width, qreal extra) {
  const QFontMetricsF metrics(layout.font());
  QTextOption option;
  option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    if (width >= 0) line.setLineWidth(width);
    if (y > 0) y += extra;
    line.setPosition(QPointF(0, y));
    y += metrics.lineSpacing();
  }
  layout.endLayout();
  return y;
}

}  // namespace

Text::Text(const QString& text, qreal pixels, QFont::Weight weight, ColorRole color, bool wraps, QWidget* parent)
    : QLabel(text, parent), color_(std::move(color)) {
  setFont(SettingsTheme::font(pixels, weight, nullptr));
  setWordWrap(wraps);
  setTextFormat(Qt::PlainText);
  QSizePolicy policy(wraps ? QSizePolicy::Preferred : QSizePolicy::Maximum, QSizePolicy::Fixed);
  policy.setHeightForWidth(wraps);
  setSizePolicy(policy);
}

void Text::setLineSpacing(qreal extra) {
  lineSpacing_ = extra;
  updateGeometry();
}

int Text::textFlags() const { return wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine; }

QSize Text::sizeHint() const {
  QTextLayout layout(text(), font());
  const qreal oneLine = QFontMetricsF(font()).horizontalAdvance(text());
  if (!wordWrap()) return QSize(int(std::ceil(oneLine)), int(std::ceil(layOut(layout, -1, 0))));
  // Wrapping text asks for its one-line width, capped so that a long text wraps.
  const int width = int(std::ceil(std::min<qreal>(oneLine, 500)));
  return QSize(width, heightForWidth(width));
}

QSize Text::minimumSizeHint() const {
  if (!wordWrap()) return sizeHint();
  return QSize(0, heightForWidth(width() > 0 ? width() : sizeHint().width()));
}

bool Text::hasHeightForWidth() const { return wordWrap(); }

int Text::heightForWidth(int width) const {
  if (!wordWrap()) return sizeHint().height();
  QTextLayout layout(text(), font());
  return int(std::ceil(layOut(layout, width, lineSpacing_)));
}

void Text::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // Nested box layouts do not always ask a wrapped text for its height at the width it gets;
  // as a minimum height it reaches every enclosing layout, so no line is ever cut.
  if (wordWrap()) {
    const int needed = heightForWidth(width());
    if (minimumHeight() != needed) setMinimumHeight(needed);
  }
}

void Text::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(color_(this));
  QTextLayout layout(text(), font());
  layOut(layout, wordWrap() ? width() : -1, lineSpacing_);
  layout.draw(&painter, QPointF(0, 0));
}

QVBoxLayout* titleAndDetail(const QString& title, const QString& detail, bool detailWraps) {
  return settingsTitleColumn(new Text(title, 13, QFont::Medium, primaryText()),
                             new Text(detail, 11.5, QFont::Normal, secondaryText(), detailWraps));
}

SettingsNote* note(const QString& text, const QString& icon) {
  auto* note = new SettingsNote(text, icon);
  note->setContentsMargins(2, 0, 2, 0);
  return note;
}

}  // namespace Onboarding
