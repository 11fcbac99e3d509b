#pragma once
// The small pieces the onboarding steps add to the settings kit: text in a palette role with
// the line spacing the steps' introductions use, a row's title over its detail and the padded
// note. Every colour is resolved from the palette when the piece paints, so a step follows
// the desktop's scheme. These are private to the onboarding window.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;
class SettingsNote;

#include "ui/kit/SettingsTheme.h"

// The measures of the onboarding window, in device-independent pixels.
namespace OnboardingMetrics {
// Around the progress bars and their caption, and around the footer's buttons.
inline constexpr QMargins headerMargins{30, 26, 30, 0};
inline constexpr QMargins footerMargins{30, 14, 30, 14};
// Around a step inside the scroll area, and the width of the step itself.
inline constexpr QMargins pageMargins{30, 22, 30, 22};
inline constexpr int contentWidth = 500;
// Between the pieces of a step's body.
inline constexpr int bodySpacing = 12;
// Around a permission card's status row.
inline constexpr QMargins statusPadding{13, 11, 13, 11};
}  // namespace OnboardingMetrics

namespace Onboarding {

// How a text colour is picked from the palette of the widget that draws it.
using ColorRole = std::function<QColor(const QWidget*)>;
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

// A row's title over its detail line; the detail wraps when asked.
QVBoxLayout* titleAndDetail(const QString& title, const QString& detail, bool detailWraps = false);

// The settings note, padded 2 points on both sides.
SettingsNote* note(const QString& text, const QString& icon);

}  // namespace Onboarding
