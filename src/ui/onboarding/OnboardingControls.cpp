#include "ui/onboarding/OnboardingControls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "ui/kit/SettingsContainers.h"
#include "ui/kit/SettingsTheme.h"

namespace Onboarding {

ColorRole token(SettingsColor color, qreal opacity) {
  return [color, opacity](const QWidget* widget) {
    return SettingsTheme::withOpacity(SettingsTheme::color(color, widget), opacity);
  };
}
ColorRole primaryText() {
  return [](const QWidget* widget) { return SettingsTheme::primary(widget->palette()); };
}
ColorRole secondaryText() {
  return [](const QWidget* widget) { return SettingsTheme::secondary(widget->palette()); };
}
ColorRole tertiaryText() {
  return [](const QWidget* widget) { return SettingsTheme::tertiary(widget->palette()); };
}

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

void drawSymbol(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  const qreal stroke = std::max<qreal>(1.2, s * 0.1);
  QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s, c.y() + y * s); };
  auto rect = [&](qreal x, qreal y, qreal w, qreal h) { return QRectF(at(x, y), QSizeF(w * s, h * s)); };
  if (name == QLatin1String("waveform")) {
    const qreal heights[] = {0.3, 0.6, 0.9, 0.5, 0.75, 0.35};
    for (int i = 0; i < 6; ++i) {
      const qreal x = -0.4 + i * 0.16;
      p.drawLine(at(x, -heights[i] / 2), at(x, heights[i] / 2));
    }
  } else if (name == QLatin1String("mic.fill")) {
    p.setBrush(color);
    p.drawRoundedRect(rect(-0.15, -0.45, 0.3, 0.55), 0.15 * s, 0.15 * s);
    p.setBrush(Qt::NoBrush);
    p.drawArc(rect(-0.3, -0.2, 0.6, 0.5), 180 * 16, 180 * 16);
    p.drawLine(at(0, 0.3), at(0, 0.45));
  } else if (name == QLatin1String("lock.shield.fill")) {
    QPainterPath shield;
    shield.moveTo(at(0, -0.45));
    shield.lineTo(at(0.38, -0.3));
    shield.cubicTo(at(0.38, 0.1), at(0.2, 0.35), at(0, 0.47));
    shield.cubicTo(at(-0.2, 0.35), at(-0.38, 0.1), at(-0.38, -0.3));
    shield.closeSubpath();
    p.setBrush(color);
    p.drawPath(shield);
    p.setPen(QPen(Qt::white, stroke * 0.8));
    p.setBrush(Qt::white);
    p.drawRect(rect(-0.12, -0.02, 0.24, 0.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(rect(-0.08, -0.16, 0.16, 0.22), 0, 180 * 16);
  } else if (name == QLatin1String("lock")) {
    p.drawRoundedRect(rect(-0.3, -0.05, 0.6, 0.45), 0.06 * s, 0.06 * s);
    p.drawArc(rect(-0.18, -0.4, 0.36, 0.6), 0, 180 * 16);
    p.drawLine(at(-0.18, -0.1), at(-0.18, -0.05));
    p.drawLine(at(0.18, -0.1), at(0.18, -0.05));
  } else if (name == QLatin1String("text.bubble")) {
    QPainterPath bubble;
    bubble.addRoundedRect(rect(-0.42, -0.38, 0.84, 0.6), 0.14 * s, 0.14 * s);
    p.drawPath(bubble);
    p.drawLine(at(-0.2, 0.22), at(-0.28, 0.42));
    p.drawLine(at(-0.28, 0.42), at(0, 0.22));
    p.drawLine(at(-0.22, -0.16), at(0.22, -0.16));
    p.drawLine(at(-0.22, 0.0), at(0.1, 0.0));
  } else if (name == QLatin1String("wand.and.stars")) {
    p.drawLine(at(-0.4, 0.4), at(0.15, -0.15));
    for (const QPointF& star : {at(0.3, -0.3), at(-0.15, -0.35), at(0.35, 0.15)}) {
      const qreal r = 0.09 * s;
      p.drawLine(star - QPointF(r, 0), star + QPointF(r, 0));
      p.drawLine(star - QPointF(0, r), star + QPointF(0, r));
    }
  } else if (name == QLatin1String("gearshape")) {
    for (int i = 0; i < 8; ++i) {
      const qreal a = i * M_PI / 4;
      p.drawLine(at(0.28 * std::cos(a), 0.28 * std::sin(a)), at(0.42 * std::cos(a), 0.42 * std::sin(a)));
    }
    p.drawEllipse(c, 0.28 * s, 0.28 * s);
    p.drawEllipse(c, 0.1 * s, 0.1 * s);
  } else if (name == QLatin1String("info.circle")) {
    p.drawEllipse(c, 0.42 * s, 0.42 * s);
    p.drawLine(at(0, -0.05), at(0, 0.22));
    p.drawPoint(at(0, -0.2));
  } else if (name == QLatin1String("checkmark.circle.fill")) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(c, 0.5 * s, 0.5 * s);
    p.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QList<QPointF>{at(-0.22, 0.0), at(-0.06, 0.16), at(0.22, -0.16)});
  } else if (name == QLatin1String("rectangle.on.rectangle.angled")) {
    p.drawRoundedRect(rect(-0.42, -0.2, 0.6, 0.5), 0.08 * s, 0.08 * s);
    p.save();
    p.translate(at(0.12, -0.08));
    p.rotate(-12);
    p.drawRoundedRect(QRectF(-0.3 * s, -0.25 * s, 0.6 * s, 0.5 * s), 0.08 * s, 0.08 * s);
    p.restore();
  } else if (name == QLatin1String("command")) {
    // Four loops around a square, the sign printed on command keys.
    const qreal r = 0.13, inner = 0.12;
    p.drawRect(rect(-inner, -inner, 2 * inner, 2 * inner));
    p.drawArc(rect(-inner - 2 * r, -inner - 2 * r, 2 * r, 2 * r), 0, 270 * 16);
    p.drawArc(rect(inner, -inner - 2 * r, 2 * r, 2 * r), -90 * 16, 270 * 16);
    p.drawArc(rect(-inner - 2 * r, inner, 2 * r, 2 * r), 90 * 16, 270 * 16);
    p.drawArc(rect(inner, inner, 2 * r, 2 * r), 180 * 16, 270 * 16);
  } else if (name == QLatin1String("keyboard")) {
    p.drawRoundedRect(rect(-0.45, -0.28, 0.9, 0.56), 0.08 * s, 0.08 * s);
    p.drawLine(at(-0.22, 0.12), at(0.22, 0.12));
    for (int i = 0; i < 4; ++i) p.drawPoint(at(-0.27 + i * 0.18, -0.08));
  } else {
    p.drawEllipse(c, 0.35 * s, 0.35 * s);
  }
  p.restore();
}

Symbol::Symbol(QString name, qreal pixels, ColorRole color, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), color_(std::move(color)) {
  const int side = int(std::ceil(pixels));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TranslucentBackground);
}

void Symbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawSymbol(painter, name_, QRectF(rect()), color_(this));
}

QWidget* note(const QString& text, const QString& icon) {
  auto* note = new SettingsNote(text, icon);
  note->setContentsMargins(2, 0, 2, 0);
  return note;
}

namespace {
// A filled circle in a tone colour.
class Dot : public QWidget {
 public:
  Dot(SettingsColor tone, int side) : tone_(tone) { setFixedSize(side, side); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SettingsTheme::color(tone_, this));
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  SettingsColor tone_;
};
}  // namespace

QWidget* dot(SettingsColor tone, int side) { return new Dot(tone, side); }

StatusPill::StatusPill(const QString& text, SettingsColor tone, QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(new Dot(tone, 6));
  label_ = new Text(text, 11.5, QFont::Medium, token(tone));
  layout->addWidget(label_);
}

QString StatusPill::text() const { return label_->text(); }

Button::Button(const QString& text, Kind kind, Size size, QWidget* parent)
    : QPushButton(text, parent), kind_(kind), size_(size) {
  setFocusPolicy(Qt::TabFocus);
  setAutoDefault(false);
  setCursor(Qt::PointingHandCursor);
  setFont(SettingsTheme::font(size == Size::small ? 11.5 : 13, kind == Kind::link ? QFont::Normal : QFont::Medium, nullptr));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Button::sizeHint() const {
  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(text());
  if (kind_ == Kind::link) return QSize(textWidth + 4, metrics.height() + 6);
  const int height = size_ == Size::small ? 22 : 28;
  const int padding = size_ == Size::small ? 10 : 14;
  return QSize(textWidth + 2 * padding, height);
}

void Button::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.45);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = size_ == Size::small ? 5 : 6;
  QColor textColor;
  switch (kind_) {
    case Kind::prominent:
      painter.setPen(Qt::NoPen);
      painter.setBrush(SettingsTheme::color(isDown() ? SettingsColor::accentPress : SettingsColor::accentFill, this));
      painter.drawRoundedRect(box, radius, radius);
      textColor = SettingsTheme::color(SettingsColor::onAccent, this);
      break;
    case Kind::bordered:
      painter.setPen(QPen(SettingsTheme::color(SettingsColor::borderStrong, this), 1));
      painter.setBrush(SettingsTheme::color(isDown() ? SettingsColor::cardMuted : SettingsColor::card, this));
      painter.drawRoundedRect(box, radius, radius);
      textColor = SettingsTheme::primary(palette());
      break;
    case Kind::link: textColor = SettingsTheme::color(SettingsColor::accent, this); break;
  }
  if (hasFocus()) {
    painter.setPen(QPen(SettingsTheme::color(SettingsColor::accentRing, this), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
  }
  painter.setPen(textColor);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace Onboarding
