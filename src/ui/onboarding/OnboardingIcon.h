#pragma once
// The 52 × 52 icon at the top of each onboarding step: the application's icon (brand form) or
// a symbol on a soft accent tile.
#include <QImage>
#include <QString>
#include <QWidget>

class OnboardingIcon : public QWidget {
 public:
  static constexpr int side = 52;

  OnboardingIcon(QString symbol, bool brand, QWidget* parent = nullptr);
  QString symbol() const { return symbol_; }
  bool brand() const { return brand_; }

  // The application's icon at `side` for a widget's screen, the first that exists: the window
  // icon, the image "AppIcon" of the resources (or the given resource path), the brand mark
  // tinted with the accent. Worked out again on every call.
  static QImage appIcon(const QWidget* context);
  static QImage appIcon(const QWidget* context, const QString& resource);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  bool brand_;
};
