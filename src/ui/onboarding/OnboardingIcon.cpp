#include "ui/onboarding/OnboardingIcon.h"

#include <QPainter>

#include "ui/kit/BrandMark.h"
#include "ui/kit/SettingsTheme.h"
#include "ui/kit/SettingsSymbols.h"

OnboardingIcon::OnboardingIcon(QString symbol, bool brand, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), brand_(brand) {
  setFixedSize(side, side);
}

QImage OnboardingIcon::appIcon(const QWidget* context) { return appIcon(context, QStringLiteral(":/AppIcon.png")); }

QImage OnboardingIcon::appIcon(const QWidget* context, const QString& resource) {
  return BrandMark::applicationImage(context, side, resource);
}

void OnboardingIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (brand_) {
    BrandMark::paintCentred(painter, QRectF(rect()), appIcon(this));
    return;
  }
  const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(SettingsTheme::withOpacity(SettingsTheme::color(SettingsColor::accent, this), 0.14), 1));
  painter.setBrush(SettingsTheme::color(SettingsColor::accentSoft, this));
  painter.drawRoundedRect(tile, 15, 15);
  // The symbol at 24 points takes the box a symbol of that size takes everywhere in the kit.
  const qreal glyphSide = 24 * 1.2;
  QRectF glyph(QPointF(0, 0), QSizeF(glyphSide, glyphSide));
  glyph.moveCenter(QRectF(rect()).center());
  SettingsSymbols::paint(painter, symbol_, glyph, SettingsTheme::color(SettingsColor::accent, this));
}
