#pragma once
// The push buttons of settings rows and bars and of the onboarding's steps and footer, at the
// small control size (the regular one for a window's own navigation): bordered (a framed
// card-coloured face), prominent (filled with its tint), plain (text only) and desktop (the
// desktop style's own button face and title colour, as wide as its title and icon need: the
// style's minimum width of dialog buttons would make a short title's button twice that). A tint
// colours a bordered or plain button's text and a prominent button's face; the default tint of
// a prominent button is the accent fill, under a title in the colour made for it. Colours are
// resolved when the button paints.
#include <QPushButton>

#include <optional>

#include "ui/kit/SettingsTheme.h"

class SettingsButton final : public QPushButton {
  Q_OBJECT

 public:
  enum class Kind { bordered, prominent, plain, desktop };
  enum class Size { small, regular };

  SettingsButton(const QString& text, Kind kind, std::optional<SettingsColor> tint = std::nullopt,
                 QWidget* parent = nullptr);
  Kind kind() const { return kind_; }
  std::optional<SettingsColor> tint() const { return tint_; }
  Size size() const { return size_; }
  void setSize(Size size);
  // The colour the title is drawn in, in this button's palette.
  QColor titleColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Kind kind_;
  std::optional<SettingsColor> tint_;
  Size size_ = Size::small;
};
