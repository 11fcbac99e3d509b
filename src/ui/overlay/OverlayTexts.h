#pragma once
// What the overlay shows, as plain values: OverlayState is the part of the model's live state
// the overlay reads, copied out of the model; the overlay's words are pure functions of it,
// so the views stay free of model logic and every text can be checked on its own.
#include <QList>
#include <QString>
#include <optional>

#include "core/model/AppModelTypes.h"
#include "core/pipeline/AIProvider.h"
#include "core/pipeline/ContextProfile.h"
#include "core/platform/Scheduler.h"
#include "core/platform/Workspace.h"
#include "ui/kit/SettingsTheme.h"

struct OverlayState {
  OverlayStyle style = OverlayStyle::capsule;
  OverlayPhase phase = OverlayPhase::done;
  bool isEditSession = false;
  bool isGenerateSession = false;
  std::optional<AIProcessing> aiProcessing;
  bool autoInsert = true;
  AIProvider aiProvider = AIProvider::apple;
  std::optional<QString> previewText;
  QString cleanedText;
  QString finalizedText;
  QString volatileText;
  std::optional<Scheduler::TimePoint> recordingStartedAt;
  std::optional<RunningApplication> targetApp;
  ContextProfile activeProfile = ContextProfile::generic;
  QList<float> levels;
  float level = 0;
  std::optional<QList<float>> previewLevels;
  std::optional<float> previewLevel;

  // The meter's input: the preview's levels while a preview runs, else the live ones.
  const QList<float>& meterLevels() const { return previewLevels ? *previewLevels : levels; }
  float meterLevel() const { return previewLevel ? *previewLevel : level; }
  bool isListening() const { return phase == OverlayPhase::listening; }
};

class AppModel;
// The model's live state as the overlay reads it (preview text and levels included).
OverlayState overlayStateOf(const AppModel& model);

// The card header's state word.
QString overlayStateLabel(const OverlayState& state);
// What stands in the text line while nothing has been said.
QString overlayPlaceholder(const OverlayState& state);
// What has been said so far: the preview text unchanged, else the cleaned text, else the raw
// transcript, each trimmed.
QString overlayLiveText(const OverlayState& state);
// The whole seconds since the recording started, as minutes and seconds ("0:07", "60:00");
// no start, or a start in the future, reads 0:00.
QString overlayElapsedLabel(const OverlayState& state, Scheduler::TimePoint now);
// The elapsed whole milliseconds the label counts from (never negative).
qint64 overlayElapsedMilliseconds(const OverlayState& state, Scheduler::TimePoint now);

// The text drawn on one line: each run of white space that holds a line break or a tab
// becomes one space, so that the words around a dictated "new line" stay apart. Other
// spaces are left as they are.
QString overlayOneLine(const QString& text);

// The text line: the live text on one line when there is one, else the placeholder (drawn
// dimmer).
struct OverlayLine {
  QString text;
  bool isPlaceholder = false;
};
OverlayLine overlayLine(const OverlayState& state);

// The receiving application's name: its localized name, "Frontmost app" without one.
QString overlayTargetName(const OverlayState& state);

// The card's badges: the profile in upper case unless generic, then GEN or EDIT.
QString overlayProfileBadge(const OverlayState& state);
QString overlayDictationBadge(const OverlayState& state);

// The three accent colours of the overlay's dot, badges and caret.
namespace OverlayPalette {
inline constexpr SettingsColor accent = SettingsColor::accent;
inline constexpr SettingsColor warn = SettingsColor::amber;
inline constexpr SettingsColor success = SettingsColor::green;
}  // namespace OverlayPalette

// The state dot's colour by phase.
SettingsColor overlayDotColor(OverlayPhase phase);
