#pragma once
// The small pieces the onboarding steps add to the settings kit: text in a palette role with
// the line spacing the steps' introductions use, a dot, the padded note and the flow's
// buttons. Every colour is resolved from the palette when the piece paints, so a step follows
// the desktop's scheme. These are private to the onboarding window.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/kit/SettingsTheme.h"

namespace Onboarding {

// How a text colour is picked from the palette of the widget that draws it.
using ColorRole = std::function<QColor(const QWidget*)>;
ColorRole token(SettingsColor color, qreal opacity = 1);
ColorRole primaryText();
ColorRole secondaryText();
ColorRole tertiaryText();

// A label that draws its text in a palette role; wrapping labels take as many lines as
// they need.
class Text : public QLabel {
 public:
  Text(const QString& text, qreal pixels, QFont::Weight weight, ColorRole color, bool wraps = false,
       QWidget* parent = nullptr);
  void setLineSpacing(qreal extra);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 private:
  int textFlags() const;
  ColorRole color_;
  qreal lineSpacing_ = 0;
};

// A filled circle `side` wide in a palette colour.
QWidget* dot(SettingsColor tone, int side);

// The settings note, padded 2 points on both sides.
QWidget* note(const QString& text, const QString& icon);

// The flow's push buttons. They take the focus from Tab only, so that a click leaves it where
// it was and text typed into the window presses nothing.
class Button : public QPushButton {
 public:
  enum class Kind { prominent, bordered, link };
  enum class Size { regular, small };
  Button(const QString& text, Kind kind, Size size, QWidget* parent = nullptr);
  Kind kind() const { return kind_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  Kind kind_;
  Size size_;
};

}  // namespace Onboarding
