#include "ui/overlay/HUDController.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "core/model/AppModel.h"
#include "core/platform/Workspace.h"
#include "ui/kit/OverlayMetrics.h"
#include "ui/overlay/HUDView.h"
#include "ui/overlay/OverlaySurface.h"

namespace {

constexpr Scheduler::Duration fadeFrame{16};

qreal easeInOut(qreal t) {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(t);
}

}  // namespace

HUDController::HUDController(Scheduler& scheduler, CompositorProbe compositorActive,
                             std::shared_ptr<Workspace> workspace)
    : scheduler_(scheduler),
      compositorActive_(std::move(compositorActive)),
      workspace_(std::move(workspace)),
      frame_(&scheduler, [this] { stepFade(); }),
      reference_(scheduler.now()) {}

// The panel goes with the controller; it is not hidden first.
HUDController::~HUDController() { disconnect(styleConnection_); }

QWidget* HUDController::panel() const { return panel_.get(); }

qsizetype HUDController::overlayScreen(const std::optional<QRect>& frontmostFrame, const std::optional<QPoint>& pointer,
                                       const QList<QRect>& screens, qsizetype primary) {
  const auto holding = [&screens](QPoint point) -> qsizetype {
    for (qsizetype i = 0; i < screens.size(); ++i)
      if (screens[i].contains(point)) return i;
    return -1;
  };
  qsizetype index = frontmostFrame && frontmostFrame->isValid() ? holding(frontmostFrame->center()) : -1;
  if (index < 0 && pointer) index = holding(*pointer);
  if (index < 0 && primary >= 0 && primary < screens.size()) index = primary;
  if (index < 0 && !screens.isEmpty()) index = 0;
  return index;
}

std::optional<QPoint> HUDController::panelOrigin(const std::optional<QRect>& chosenAvailable,
                                                 const QList<QRect>& screensAvailable, QSize panelSize) {
  QRect area;
  if (chosenAvailable)
    area = *chosenAvailable;
  else if (!screensAvailable.isEmpty())
    area = screensAvailable.first();
  else
    return std::nullopt;
  const int x = area.x() + (area.width() - panelSize.width()) / 2;
  const int y = area.y() + area.height() - bottomGap - panelSize.height();
  return QPoint(x, y);
}

void HUDController::show(AppModel& model) {
  const bool sameModel = model_ == &model;
  model_ = &model;
  const OverlayStyle style = model.overlayStyle();
  if (!panel_) createPanel();
  compositing_ = compositorActive_ ? compositorActive_() : false;
  if (!builtStyle_ || *builtStyle_ != style || !sameModel) build(style);
  applyCompositing();
  position();
  // A show during a fade-out takes over from it, so that fade's end no longer hides the panel.
  panel_->setWindowOpacity(0);
  panel_->show();
  panel_->raise();
  startFade(0, 1, fadeInDuration, false);
  followStyle();
}

void HUDController::hide() {
  if (!panel_ || !panel_->isVisible()) return;
  startFade(panel_->windowOpacity(), 0, fadeOutDuration, true);
}

void HUDController::createPanel() {
  panel_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                                                  Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                                                  Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
  panel_->setAttribute(Qt::WA_ShowWithoutActivating);
  panel_->setAttribute(Qt::WA_X11DoNotAcceptFocus);
  panel_->setAttribute(Qt::WA_TranslucentBackground);
  panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  panel_->setFocusPolicy(Qt::NoFocus);
  panel_->setWindowTitle(QStringLiteral("Lorvane"));
}

void HUDController::build(OverlayStyle style) {
  builtStyle_ = style;
  panel_->resize(OverlayMetrics::panelSize(style));
  delete view_;
  view_ = new HUDView(*model_, scheduler_, panel_.get());
  view_->setReferenceClock(reference_);
  view_->setGeometry(QRect(QPoint(0, 0), panel_->size()));
  view_->show();
}

void HUDController::applyCompositing() {
  if (view_) view_->setCompositing(compositing_);
  if (compositing_) {
    panel_->clearMask();
    return;
  }
  // Without a compositor the transparent margin would show black: the window is cut to the
  // surface instead.
  const QSize size = panel_->size();
  const QSizeF surface = OverlayMetrics::surfaceSize(*builtStyle_);
  const QRectF rect(QPointF((size.width() - surface.width()) / 2, (size.height() - surface.height()) / 2), surface);
  const int radius = int(std::lround(OverlayMetrics::cornerRadius(*builtStyle_)));
  panel_->setMask(OverlaySurface::pixelShape(rect.toRect(), radius));
}

void HUDController::position() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  QList<QRect> geometries, available;
  for (QScreen* screen : screens) {
    geometries << screen->geometry();
    available << screen->availableGeometry();
  }
  std::optional<QRect> frame = workspace_ ? workspace_->frontmostWindowFrame() : std::nullopt;
  if (frame) {
    // The frame is in the display's pixels; a scaled screen keeps its top-left there and
    // divides its size, so the centre is brought into the screens' own units.
    const QPoint centre = frame->center();
    for (QScreen* screen : screens) {
      const QRect geometry = screen->geometry();
      const qreal ratio = screen->devicePixelRatio();
      if (!QRect(geometry.topLeft(), geometry.size() * ratio).contains(centre)) continue;
      const QPoint logical = geometry.topLeft() + (centre - geometry.topLeft()) / ratio;
      frame = QRect(logical, QSize(1, 1));
      break;
    }
  }
  const qsizetype primary = screens.indexOf(QGuiApplication::primaryScreen());
  const qsizetype chosen = overlayScreen(frame, QCursor::pos(), geometries, primary);
  const std::optional<QRect> area = chosen >= 0 ? std::optional(available[chosen]) : std::nullopt;
  if (const auto origin = panelOrigin(area, available, panel_->size())) panel_->move(*origin);
}

void HUDController::startFade(qreal from, qreal to, Scheduler::Duration duration, bool hideAtEnd) {
  fade_ = Fade{from, to, scheduler_.now(), duration, hideAtEnd};
  panel_->setWindowOpacity(from);
  frame_.schedule(fadeFrame);
}

void HUDController::stepFade() {
  if (!fade_ || !panel_) return;
  const double t =
      std::chrono::duration<double>(scheduler_.now() - fade_->start) / std::chrono::duration<double>(fade_->duration);
  if (t < 1) {
    panel_->setWindowOpacity(fade_->from + (fade_->to - fade_->from) * easeInOut(std::max(t, 0.0)));
    frame_.schedule(fadeFrame);
    return;
  }
  panel_->setWindowOpacity(fade_->to);
  const bool hideAtEnd = fade_->hideAtEnd;
  fade_.reset();
  if (!hideAtEnd) return;
  panel_->hide();
  disconnect(styleConnection_);
  styleConnection_ = {};
}

void HUDController::followStyle() {
  if (styleConnection_) return;
  styleConnection_ = connect(model_, &AppModel::overlayStyleChanged, this, [this] { styleChanged(); });
}

// The view follows a new style at once; the panel follows it too while it is on screen, so the
// card never sits in the capsule's smaller window.
void HUDController::styleChanged() {
  if (!panel_ || !panel_->isVisible() || !model_) return;
  const OverlayStyle style = model_->overlayStyle();
  if (builtStyle_ == style) return;
  build(style);
  applyCompositing();
  position();
}
