#include "ui/overlay/OverlayTexts.h"

#include "core/platform/Text.h"

using Phase = OverlayPhase;
using Processing = AIProcessing;

QString overlayStateLabel(const OverlayState& s) {
  switch (s.phase) {
    case Phase::listening: return s.isEditSession ? QStringLiteral("Editing") : QStringLiteral("Listening");
    case Phase::processing:
      if (!s.aiProcessing) return QStringLiteral("Finishing");
      switch (*s.aiProcessing) {
        case Processing::polish: return QStringLiteral("Polishing");
        case Processing::edit: return QStringLiteral("Rewriting");
        case Processing::generate: return QStringLiteral("Generating");
        case Processing::transcribe: return QStringLiteral("Transcribing");
      }
      return QStringLiteral("Finishing");
    case Phase::done:
      if (s.isGenerateSession) return QStringLiteral("Generated");
      if (s.isEditSession) return QStringLiteral("Rewritten");
      return s.autoInsert ? QStringLiteral("Inserted") : QStringLiteral("Ready");
    case Phase::error: return QStringLiteral("Error");
  }
  return {};
}

QString overlayPlaceholder(const OverlayState& s) {
  switch (s.phase) {
    case Phase::listening:
      return s.isEditSession ? QStringLiteral("Say how to change it…") : QStringLiteral("Speak now…");
    case Phase::processing:
      if (!s.aiProcessing) return QStringLiteral("Finishing…");
      switch (*s.aiProcessing) {
        case Processing::polish: return QStringLiteral("Polishing the dictation…");
        case Processing::edit: return QStringLiteral("Rewriting the selection…");
        case Processing::generate: return QStringLiteral("Writing with AI…");
        case Processing::transcribe:
          return QStringLiteral("Transcribing with ") + AIProviders::displayName(s.aiProvider) + QStringLiteral("…");
      }
      return QStringLiteral("Finishing…");
    case Phase::done:
      if (s.isGenerateSession) return QStringLiteral("Generated");
      if (s.isEditSession) return QStringLiteral("Rewritten");
      return QStringLiteral("Done");
    case Phase::error: return QStringLiteral("Couldn't finish");
  }
  return {};
}

QString overlayLiveText(const OverlayState& s) {
  if (s.previewText) return *s.previewText;
  // The emptiness test is on the untrimmed text: a cleaned text of blanks reads as empty
  // rather than falling back to the raw transcript.
  if (!s.cleanedText.isEmpty()) return Text::trimmed(s.cleanedText);
  return Text::trimmed(s.finalizedText + s.volatileText);
}

qint64 overlayElapsedMilliseconds(const OverlayState& s, Scheduler::TimePoint now) {
  if (!s.recordingStartedAt) return 0;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *s.recordingStartedAt).count();
  return std::max<qint64>(elapsed, 0);
}

QString overlayElapsedLabel(const OverlayState& s, Scheduler::TimePoint now) {
  const qint64 seconds = overlayElapsedMilliseconds(s, now) / 1000;
  return QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

QString overlayOneLine(const QString& text) {
  const auto breaksLine = [](QChar c) {
    switch (c.unicode()) {
      case u'\t':
      case u'\n':
      case u'\v':
      case u'\f':
      case u'\r':
      case 0x85:
      case 0x2028:
      case 0x2029: return true;
      default: return false;
    }
  };
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    if (!text[i].isSpace()) {
      out += text[i++];
      continue;
    }
    const qsizetype start = i;
    bool breaks = false;
    for (; i < text.size() && text[i].isSpace(); ++i) breaks = breaks || breaksLine(text[i]);
    if (breaks)
      out += QLatin1Char(' ');
    else
      out += QStringView(text).mid(start, i - start);
  }
  return out;
}

OverlayLine overlayLine(const OverlayState& s) {
  const QString live = overlayOneLine(overlayLiveText(s));
  if (!live.isEmpty()) return {live, false};
  return {overlayPlaceholder(s), true};
}

QString overlayTargetName(const OverlayState& s) {
  if (s.targetApp && !s.targetApp->localizedName.isEmpty()) return s.targetApp->localizedName;
  return QStringLiteral("Frontmost app");
}

QString overlayProfileBadge(const OverlayState& s) {
  if (s.activeProfile == ContextProfile::generic) return {};
  return label(s.activeProfile).toUpper();
}

QString overlayDictationBadge(const OverlayState& s) {
  if (s.isGenerateSession) return QStringLiteral("GEN");
  if (s.isEditSession) return QStringLiteral("EDIT");
  return {};
}

SettingsColor overlayDotColor(Phase phase) {
  switch (phase) {
    case Phase::listening: return OverlayPalette::accent;
    case Phase::processing: return OverlayPalette::warn;
    case Phase::done: return OverlayPalette::success;
    case Phase::error: return SettingsColor::red;
  }
  return OverlayPalette::accent;
}
