// The stop of a dictation: the engine stops, the provider may transcribe the recording, and
// the transcript goes to exactly one finishing step.
#include <QFile>
#include <QPointer>

#include "core/model/AppModel.h"
#include "core/model/FlowSupport.h"
#include "core/pipeline/SpeechEngine.h"
#include "core/platform/Log.h"
#include "core/platform/Text.h"

namespace {

bool isWhiteSpaceOrPunctuation(char32_t c) { return Text::isWhiteSpace(c) || QChar::isPunct(c); }

// The text without white space, line breaks and punctuation at either end.
QString trimmedOfPunctuation(const QString& text) {
  const QList<uint> points = text.toUcs4();
  qsizetype from = 0;
  qsizetype to = points.size();
  while (from < to && isWhiteSpaceOrPunctuation(points[from])) ++from;
  while (to > from && isWhiteSpaceOrPunctuation(points[to - 1])) --to;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + from), to - from);
}

}  // namespace

std::optional<QString> AppModel::generateInstruction(const QString& text, const QString& trigger) {
  const QString t = Text::trimmed(text);
  if (t.isEmpty()) return std::nullopt;
  QStringList words;
  QString word;
  for (const char32_t c : Text::trimmed(trigger).toUcs4()) {
    if (Text::isWhiteSpace(c)) {
      if (!word.isEmpty()) words << word;
      word.clear();
    } else {
      word += QString::fromUcs4(&c, 1);
    }
  }
  if (!word.isEmpty()) words << word;
  if (words.isEmpty()) return std::nullopt;
  // A trigger typed with punctuation around it ("generate," or "“write”") still matches; one
  // with punctuation inside ("e-mail") matches as a whole.
  const QString triggerWord = trimmedOfPunctuation(words.first()).toLower();
  if (triggerWord.isEmpty()) return std::nullopt;
  if (!t.startsWith(triggerWord, Qt::CaseInsensitive)) return std::nullopt;
  const qsizetype end = triggerWord.size();
  if (end < t.size()) {
    const char32_t next = QStringView(t).mid(end).toUcs4().value(0);
    if (!isWhiteSpaceOrPunctuation(next)) return std::nullopt;
  }
  return trimmedOfPunctuation(t.mid(end));
}

QCoro::Task<> AppModel::stop() {
  if (!isRecording_) {
    qCInfo(lcShortcut, "stop ignored: engine was not recording");
    co_return;
  }
  // A second stop while the engine stops (the menu and a shortcut, say) would route, insert
  // and record the partial transcript, and then the first would do it all again.
  if (stopping_) {
    qCInfo(lcShortcut, "stop ignored: engine is already stopping");
    co_return;
  }
  QPointer<AppModel> self(this);
  const qint64 generation = sessionGeneration_;
  DictationShortcutSessionController session = shortcutSession_;
  session.activeMode.reset();
  setShortcutSession(session);
  setStatus(QStringLiteral("Finishing…"));

  stopping_ = true;
  std::optional<QString> recording;
  const Scheduler::TimePoint stopBegan = platform_.scheduler->now();
  QCoro::Task<std::optional<QString>> stopping = engine_->stop();
  try {
    recording = co_await stopping;
  } catch (...) {
    qCCritical(lcShortcut, "engine stop failed: %s", qUtf8Printable(FlowSupport::describe(std::current_exception())));
  }
  if (!self) {
    if (recording) QFile::remove(*recording);
    co_return;
  }
  stopping_ = false;
  setIsRecording(false);
  qCInfo(lcShortcut, "engine stopped");
  qCDebug(lcTiming, "engine stop to final transcript: %lld ms",
          static_cast<long long>(
              std::chrono::duration_cast<std::chrono::milliseconds>(platform_.scheduler->now() - stopBegan).count()));

  if (remoteTranscriptionThisSession_ && providerTranscriptionActive() && recording) {
    // A newer dictation may begin while the provider works and clear this one's transcript.
    const QString onDeviceRaw = finalizedText_ + volatileText_;
    const QString onDeviceCleaned = cleanedTextForCurrentMode();
    const std::optional<RunningApplication> target = targetApp_;
    QCoro::Task<> transcription = transcribeWithProvider(*recording, generation);
    co_await transcription;
    if (!self) co_return;
    if (sessionGeneration_ != generation) {
      recordHistory(onDeviceRaw, onDeviceCleaned, target);
      --dictationsUnderWay_;
      co_return;
    }
  } else if (recording) {
    QFile::remove(*recording);
  }

  const QString raw = finalizedText_ + volatileText_;
  std::optional<QString> instruction;
  if (aiGenerateEnabled_ && aiConfigured()) instruction = generateInstruction(Text::trimmed(raw), aiGenerateTrigger_);
  if (instruction) {
    std::optional<QString> context;
    if (pendingSelection_)
      context = pendingSelection_->text;
    else if (pendingContext_)
      context = pendingContext_;
    else
      context = SelectionService::contextText(platform_);
    QCoro::Task<> finish = finishGenerate(*instruction, context, generation);
    co_await finish;
  } else if (isEditSession_ && pendingSelection_) {
    QCoro::Task<> finish = finishEdit(*pendingSelection_);
    co_await finish;
  } else {
    const QString cleaned = cleanedTextForCurrentMode();
    QCoro::Task<> finish = aiPolishEnabled_ && aiConfigured() && !isCodeLike(activeProfile_)
                               ? finishPolish(cleaned, raw, generation)
                               : finishDictation(cleaned, raw);
    co_await finish;
  }
  if (self) --dictationsUnderWay_;
}

QCoro::Task<> AppModel::transcribeWithProvider(QString audioPath, qint64 generation) {
  // The recording goes in every case, whatever follows.
  struct RemoveFile {
    QString path;
    ~RemoveFile() { QFile::remove(path); }
  } removeFile{audioPath};

  if (sessionGeneration_ != generation) co_return;
  const std::optional<AIService::Configuration> configuration = aiConfiguration();
  if (!configuration) co_return;
  setStatus(QStringLiteral("Transcribing…"));
  setOverlayPhase(OverlayPhase::processing);
  setAIProcessing(AIProcessing::transcribe);
  const QString prompt = customVocabulary_.join(QStringLiteral(", "));
  const Scheduler::TimePoint began = platform_.scheduler->now();
  const QString provider = toRaw(aiProvider_);

  QPointer<AppModel> self(this);
  QString text;
  std::exception_ptr failure;
  QCoro::Task<QString> request = AIService::transcribe(audioPath, aiTranscriptionModel_,
                                                       prompt.isEmpty() ? std::nullopt : std::optional<QString>(prompt),
                                                       transcriptionCode(language_), *configuration, aiServices());
  try {
    text = co_await request;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || sessionGeneration_ != generation) co_return;
  if (failure) {
    const QString description = FlowSupport::describe(failure);
    qCCritical(lcAi, "provider transcription failed: %s", qUtf8Printable(description));
    // Without an on-device model for the language there is no transcript to fall back on.
    setErrorMessage((recognizesOnDevice_
                         ? QStringLiteral("Provider transcription failed; used the on-device transcript. ")
                         : QStringLiteral("Provider transcription failed; this language has no on-device "
                                          "transcript. ")) +
                    description);
    co_return;
  }
  setFinalizedText(text);
  setVolatileText(QString());
  refreshCleaned();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(platform_.scheduler->now() - began).count();
  qCInfo(lcAi, "transcription ok: provider=%s chars=%lld ms=%lld", qUtf8Printable(provider),
         static_cast<long long>(Text::graphemeCount(text)), static_cast<long long>(elapsed));
}
