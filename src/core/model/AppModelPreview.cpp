// The overlay preview: the overlay in its listening look with a sample sentence and a moving
// meter for a couple of seconds, without dictating.
#include <QPointer>
#include <QRandomGenerator>

#include "core/model/AppModel.h"

namespace {

constexpr int previewTicks = 28;
constexpr qsizetype previewHistory = 72;

// Uniform in [0.06, 0.92], both ends included: 24 random bits over 2^24 - 1.
float syntheticLevel() {
  const quint32 bits = QRandomGenerator::global()->generate() & 0xFFFFFFu;
  return 0.06f + 0.86f * (static_cast<float>(bits) / static_cast<float>(0xFFFFFF));
}

}  // namespace

void AppModel::previewOverlay() {
  // From a dictation's launch to the end of its finishing step the model is that
  // dictation's: a preview would make its results stale and drop them.
  if (isRecording_ || dictationsUnderWay_ > 0) return;
  if (previewTask_) previewTask_->cancel();
  incrementSessionGeneration();
  setIsEditSession(false);
  setAIProcessing(std::nullopt);
  const OverlayPhase restore = overlayPhase_;
  setTargetApp(platform_.workspace ? platform_.workspace->frontmostApplication() : std::nullopt);
  setPreviewText(QStringLiteral("This is how the overlay looks while you dictate."));
  setPreviewLevel(0.6f);
  Levels levels;
  levels.reserve(previewHistory);
  for (qsizetype i = 0; i < previewHistory; ++i) levels.append(syntheticLevel());
  setPreviewLevels(levels);
  setRecordingStartedAt(platform_.scheduler->now());
  setOverlayPhase(OverlayPhase::listening);
  hud_->show(*this);
  const TaskHandle handle;
  setPreviewTask(handle);
  runPreview(handle, restore);
}

QCoro::Task<> AppModel::runPreview(TaskHandle handle, OverlayPhase restore) {
  QPointer<AppModel> self(this);
  for (int tick = 0; tick < previewTicks; ++tick) {
    co_await platform_.scheduler->sleep(flowTimings_.previewInterval, this);
    if (!self || handle.isCancelled()) co_return;
    appendPreviewLevel(syntheticLevel());
    if (previewLevels_ && previewLevels_->size() > previewHistory)
      removePreviewLevels(0, previewLevels_->size() - previewHistory);
  }
  if (!self || handle.isCancelled()) co_return;
  hud_->hide();
  setPreviewText(std::nullopt);
  setPreviewLevels(std::nullopt);
  setPreviewLevel(std::nullopt);
  setRecordingStartedAt(std::nullopt);
  setOverlayPhase(restore);
}
