#pragma once
// The settings window's still miniature of the floating overlay in one style, on a dark
// backdrop that is the same in both colour schemes: six fixed meter bars and a line of sample
// text for the capsule, an app header and a sentence for the card. 92 high, as wide as its
// container; it has no state and never animates.
#include <QList>
#include <QRectF>
#include <QWidget>

#include "core/model/AppModelTypes.h"

class SettingsOverlayThumbnail final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int fixedHeight = 92;

  explicit SettingsOverlayThumbnail(OverlayStyle style, QWidget* parent = nullptr);
  OverlayStyle style() const { return style_; }

  // Where the parts are drawn at the current size, left to right: the capsule's meter bars
  // (none for the card) and the miniature's own surface.
  QList<QRectF> barRects() const;
  QRectF surfaceRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct CapsuleLayout {
    QRectF surface;
    QList<QRectF> bars;
    QRectF text;
  };
  struct CardLayout {
    QRectF surface;
    QRectF header;
    QRectF text;
  };
  CapsuleLayout capsuleLayout() const;
  CardLayout cardLayout() const;

  OverlayStyle style_;
};
