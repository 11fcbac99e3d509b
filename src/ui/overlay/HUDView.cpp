#include "ui/overlay/HUDView.h"

#include <QResizeEvent>

#include "core/model/AppModel.h"
#include "ui/overlay/CapsuleOverlay.h"
#include "ui/overlay/CardOverlay.h"

OverlayState overlayStateOf(const AppModel& model) {
  OverlayState s;
  s.style = model.overlayStyle();
  s.phase = model.overlayPhase();
  s.isEditSession = model.isEditSession();
  s.isGenerateSession = model.isGenerateSession();
  s.aiProcessing = model.aiProcessing();
  s.autoInsert = model.autoInsert();
  s.aiProvider = model.aiProvider();
  s.previewText = model.previewText();
  s.cleanedText = model.cleanedText();
  s.finalizedText = model.finalizedText();
  s.volatileText = model.volatileText();
  s.recordingStartedAt = model.recordingStartedAt();
  s.targetApp = model.targetApp();
  s.activeProfile = model.activeProfile();
  s.levels = model.levels();
  s.level = model.level();
  s.previewLevels = model.previewLevels();
  s.previewLevel = model.previewLevel();
  return s;
}

HUDView::HUDView(AppModel& model, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), model_(model), scheduler_(scheduler) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  refresh();
}

HUDView::~HUDView() { unfollow(); }

void HUDView::setCompositing(bool compositing) {
  compositing_ = compositing;
  if (overlay_) overlay_->setCompositing(compositing);
}

void HUDView::setReferenceClock(const ReferenceClock& clock) {
  reference_ = clock;
  if (overlay_) overlay_->setReferenceClock(clock);
}

void HUDView::refresh() {
  const OverlayState state = overlayStateOf(model_);
  if (!overlay_ || shownStyle_ != state.style) {
    delete overlay_;
    if (state.style == OverlayStyle::card)
      overlay_ = new CardOverlay(scheduler_, this);
    else
      overlay_ = new CapsuleOverlay(scheduler_, this);
    shownStyle_ = state.style;
    overlay_->setCompositing(compositing_);
    if (reference_) overlay_->setReferenceClock(*reference_);
    overlay_->setGeometry(rect());
    overlay_->show();
  }
  overlay_->setState(state);
}

void HUDView::showEvent(QShowEvent*) {
  follow();
  refresh();
}

void HUDView::hideEvent(QHideEvent*) { unfollow(); }

void HUDView::resizeEvent(QResizeEvent* event) {
  if (overlay_) overlay_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void HUDView::follow() {
  if (!connections_.isEmpty()) return;
  auto on = [this](auto signal) { connections_ << connect(&model_, signal, this, [this] { refresh(); }); };
  on(&AppModel::overlayStyleChanged);
  on(&AppModel::overlayPhaseChanged);
  on(&AppModel::isEditSessionChanged);
  on(&AppModel::isGenerateSessionChanged);
  on(&AppModel::aiProcessingChanged);
  on(&AppModel::autoInsertChanged);
  on(&AppModel::aiProviderChanged);
  on(&AppModel::previewTextChanged);
  on(&AppModel::cleanedTextChanged);
  on(&AppModel::finalizedTextChanged);
  on(&AppModel::volatileTextChanged);
  on(&AppModel::recordingStartedAtChanged);
  on(&AppModel::targetAppChanged);
  on(&AppModel::activeProfileChanged);
  on(&AppModel::levelsChanged);
  on(&AppModel::levelChanged);
  on(&AppModel::previewLevelsChanged);
  on(&AppModel::previewLevelChanged);
}

void HUDView::unfollow() {
  for (const QMetaObject::Connection& c : std::as_const(connections_)) disconnect(c);
  connections_.clear();
}
