#pragma once
// The overlay panel's content: the capsule or the card, as the model's style says, inside
// the panel's transparent margin. While visible it follows the model's signals and hands its
// overlay the model's state; hidden, it neither listens nor wakes.
#include <QList>
#include <QMetaObject>
#include <QWidget>
#include <optional>

#include "core/model/AppModelTypes.h"
#include "ui/overlay/OverlayIndicators.h"

class AppModel;
class OverlayView;
class Scheduler;

class HUDView : public QWidget {
 public:
  HUDView(AppModel& model, Scheduler& scheduler, QWidget* parent = nullptr);
  ~HUDView() override;

  OverlayView* overlay() const { return overlay_; }
  std::optional<OverlayStyle> shownStyle() const { return shownStyle_; }
  void setCompositing(bool compositing);
  void setReferenceClock(const ReferenceClock& clock);
  // Reads the model again; a change of style swaps the overlay at once.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow();
  void unfollow();

  AppModel& model_;
  Scheduler& scheduler_;
  OverlayView* overlay_ = nullptr;
  std::optional<OverlayStyle> shownStyle_;
  bool compositing_ = true;
  std::optional<ReferenceClock> reference_;
  QList<QMetaObject::Connection> connections_;
};
