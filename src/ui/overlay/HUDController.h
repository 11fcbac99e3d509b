#pragma once
// The one floating overlay window: created at the first show, reused for every dictation and
// preview, hidden (never closed) between them. An override-redirect window that takes no
// focus and lets every click through, above other windows at the bottom centre of the screen
// the user works on; it fades in over 0.16 s and out over 0.22 s, one fade at a time.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

#include "core/model/AppModelTypes.h"
#include "core/model/HUDPresenter.h"
#include "core/platform/Scheduler.h"
#include "ui/kit/OverlayTimer.h"
#include "ui/overlay/OverlayIndicators.h"

class AppModel;
class HUDView;
class Workspace;
class QWidget;

class HUDController final : public QObject, public HUDPresenter {
 public:
  // Asked at each show whether a compositing manager runs (X11: x11CompositorActive()).
  using CompositorProbe = std::function<bool()>;

  static constexpr Scheduler::Duration fadeInDuration{160};
  static constexpr Scheduler::Duration fadeOutDuration{220};
  // The surface's lower edge sits this far above the bottom of the screen's available area.
  static constexpr int bottomGap = 24;

  // The workspace tells where the frontmost window is; without one the pointer decides.
  explicit HUDController(Scheduler& scheduler, CompositorProbe compositorActive = {},
                         std::shared_ptr<Workspace> workspace = {});
  ~HUDController() override;

  void show(AppModel& model) override;
  void hide() override;

  QWidget* panel() const;
  QPointer<AppModel> model() const { return model_; }
  std::optional<OverlayStyle> builtStyle() const { return builtStyle_; }
  HUDView* view() const { return view_; }
  bool compositing() const { return compositing_; }
  // Whether a fade runs, and whether it ends by hiding the panel.
  bool isFading() const { return fade_.has_value(); }
  bool isFadingOut() const { return fade_ && fade_->hideAtEnd; }

  // The screen the overlay shows on, as an index into screens: the one holding the centre of
  // the frontmost window's frame, else the one under the pointer, else the primary one; -1
  // without any screen. Everything in one coordinate space.
  static qsizetype overlayScreen(const std::optional<QRect>& frontmostFrame, const std::optional<QPoint>& pointer,
                                 const QList<QRect>& screens, qsizetype primary);

  // The panel's origin for a panel of that size: centred on the available area of the chosen
  // screen (else the first screen), its lower edge bottomGap above that area's bottom, the
  // margin counted out; none without any screen (the panel keeps its place).
  static std::optional<QPoint> panelOrigin(const std::optional<QRect>& chosenAvailable,
                                           const QList<QRect>& screensAvailable, QSize panelSize);

 private:
  struct Fade {
    qreal from = 0;
    qreal to = 1;
    Scheduler::TimePoint start{};
    Scheduler::Duration duration{};
    bool hideAtEnd = false;
  };

  void createPanel();
  void build(OverlayStyle style);
  void position();
  void applyCompositing();
  void startFade(qreal from, qreal to, Scheduler::Duration duration, bool hideAtEnd);
  void stepFade();
  void followStyle();
  void styleChanged();

  Scheduler& scheduler_;
  CompositorProbe compositorActive_;
  std::shared_ptr<Workspace> workspace_;
  std::unique_ptr<QWidget> panel_;
  QPointer<AppModel> model_;
  std::optional<OverlayStyle> builtStyle_;
  HUDView* view_ = nullptr;
  bool compositing_ = false;
  std::optional<Fade> fade_;
  OverlayTimer frame_;
  // One mapping to the wall clock for every view, so that carets blink with the clock.
  ReferenceClock reference_;
  QMetaObject::Connection styleConnection_;
};
