#pragma once
// What a widget tree or an icon shows, as a test reads it.
#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace WidgetQuery {

// The visible button of `root` with this text, or none.
inline QAbstractButton* button(QWidget* root, const QString& text) {
  if (!root) return nullptr;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisibleTo(root)) return b;
  return nullptr;
}

// The onboarding flow's button that leads on ("Get started", "Continue", "Finish setup"), or none.
inline QAbstractButton* onboardingPrimary(QWidget* view) {
  for (const char* text : {"Get started", "Continue", "Finish setup"})
    if (QAbstractButton* b = button(view, QString::fromLatin1(text))) return b;
  return nullptr;
}

// Every text the visible labels of `root` show.
inline QStringList texts(QWidget* root) {
  QStringList all;
  if (!root) return all;
  for (QLabel* label : root->findChildren<QLabel*>())
    if (label->isVisibleTo(root)) all << label->text();
  return all;
}

// The colour of the most opaque pixel of a tray-sized icon at 1x.
inline QColor inkOf(const QIcon& icon) {
  const QImage image = icon.pixmap(QSize(30, 20), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
  QColor best(Qt::transparent);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > best.alpha()) best = c;
    }
  return best;
}

}  // namespace WidgetQuery
