#include "ui/onboarding/OverlayThumbnail.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/SettingsControls.h"
#include "ui/onboarding/OnboardingControls.h"

namespace {

// The miniature's own surface: black at 0.85, a capsule or a rounded rectangle of 10.
class Surface : public QWidget {
 public:
  explicit Surface(OverlayStyle style) : style_(style) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.85f));
    const QRectF box(rect());
    const qreal radius = style_ == OverlayStyle::capsule ? box.height() / 2 : 10;
    painter.drawRoundedRect(box, radius, radius);
  }

 private:
  OverlayStyle style_;
};

Onboarding::ColorRole white(qreal opacity) {
  return [opacity](const QWidget*) { return QColor::fromRgbF(1, 1, 1, float(opacity)); };
}

}  // namespace

WaveformParams OverlayThumbnail::meterParams(OverlayStyle style, const QList<float>& demo) {
  const int bars = style == OverlayStyle::capsule ? 10 : 16;
  return WaveformParams::of({.count = bars, .width = 2, .spacing = 2, .minHeight = 2.5}, demo, 0.6f, false);
}

QSize OverlayThumbnail::meterSize(OverlayStyle style) {
  return style == OverlayStyle::capsule ? QSize(42, 15) : QSize(84, 13);
}

OverlayThumbnail::OverlayThumbnail(OverlayStyle style, QList<float> demo, QWidget* parent)
    : QWidget(parent), style_(style) {
  setFixedHeight(fixedHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  meter_ = new WaveformView;
  meter_->setFixedSize(meterSize(style));
  meter_->setParams(meterParams(style, demo));

  surface_ = new Surface(style);
  if (style == OverlayStyle::capsule) {
    auto* row = new QHBoxLayout(surface_);
    row->setContentsMargins(11, 7, 11, 7);
    row->setSpacing(8);
    row->addWidget(new SettingsDot(SettingsColor::accent, 5), 0, Qt::AlignVCenter);
    row->addWidget(meter_, 0, Qt::AlignVCenter);
    row->addWidget(new Onboarding::Text(QStringLiteral("Listening"), 9, QFont::Medium, white(0.85)), 0,
                   Qt::AlignVCenter);
    surface_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  } else {
    auto* column = new QVBoxLayout(surface_);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);
    auto* header = new QHBoxLayout;
    header->setSpacing(5);
    header->addWidget(new SettingsDot(SettingsColor::accent, 5), 0, Qt::AlignVCenter);
    header->addWidget(new Onboarding::Text(QStringLiteral("Slack"), 8, QFont::DemiBold, white(0.9)), 0,
                      Qt::AlignVCenter);
    header->addStretch(1);
    header->addSpacing(16);
    column->addLayout(header);
    column->addWidget(meter_, 0, Qt::AlignLeft);
    surface_->setFixedWidth(134);
    surface_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(surface_, 0, Qt::AlignCenter);
}

void OverlayThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0.094f, 0.106f, 0.125f));
  painter.drawRoundedRect(QRectF(rect()), 10, 10);
}
