// The finishing steps of a dictation: generate, edit, polish and the plain finish. Each one
// owns the end of its dictation: status, overlay phase, capture log, history, insertion.
#include <QPointer>
#include <qcoro/qcorofuture.h>

#include "core/model/AppModel.h"
#include "core/model/FlowSupport.h"
#include "core/pipeline/PolishGuard.h"
#include "core/platform/LanguageModel.h"
#include "core/platform/Log.h"
#include "core/platform/Text.h"

namespace {

constexpr int editTokens = 1600;

long long characters(const QString& text) { return static_cast<long long>(Text::graphemeCount(text)); }

QString editEnvelope(const QString& selection, const QString& instruction) {
  return QStringLiteral("<selected_text>\n") + selection +
         QStringLiteral("\n</selected_text>\n\n<spoken_instruction>\n") + instruction +
         QStringLiteral("\n</spoken_instruction>");
}

// A request's outcome: its answer, or what it threw. The step decides what a failure means only
// after it knows whether it is still current.
struct Settled {
  QString answer;
  std::exception_ptr failure;
};

QCoro::Task<Settled> settle(QCoro::Task<QString> request) {
  Settled settled;
  try {
    settled.answer = co_await request;
  } catch (...) {
    settled.failure = std::current_exception();
  }
  co_return settled;
}

}  // namespace

const QString& AppModel::editPrompt() {
  static const QString prompt = QStringLiteral(
      "You are a precise text editor inside a dictation app on Linux.\n"
      "The user selected text in an app and spoke an instruction.\n"
      "Apply the instruction to the selected text and return only the final text.\n"
      "Do not add commentary, labels, quotes, code fences, or XML tags unless the selected text itself is code.\n"
      "Return the final text directly, never wrapped in tags such as <final_text>.\n"
      "Preserve the user's meaning, facts, names, language and tone unless the instruction asks otherwise.\n"
      "If the spoken instruction is replacement text rather than a command, use it to replace the selection.\n"
      "Make the requested change clearly: \"shorter\" means cutting at least a third of the words, not dropping "
      "one.\n"
      "Never invent facts or content that is not present in the selection or instruction.\n"
      "Destination context: ");
  return prompt;
}

void AppModel::closeOverlay() {
  if (!isRecording_) hud_->hide();
}

// Ends the dictation with its error shown on the overlay, which then closes.
void AppModel::failDictation(const QString& message) {
  setErrorMessage(message);
  setOverlayPhase(OverlayPhase::error);
  setStatus(QStringLiteral("Idle"));
  closeOverlay();
}

// Where a generate or edit step stops after its request: a newer dictation took over, or the
// request failed. True when it stops.
bool AppModel::endsAfterAnswer(const char* step, qint64 generation, const std::exception_ptr& failure,
                               const QString& spoken, const std::optional<RunningApplication>& target) {
  if (sessionGeneration_ != generation) {
    if (!failure) qCInfo(lcAi, "discarding stale %s result", step);
    // The newer dictation owns what is shown; this one is still kept, as it was spoken.
    recordHistory(spoken, spoken, target);
    return true;
  }
  if (failure) {
    const QString description = FlowSupport::describe(failure);
    qCCritical(lcAi, "%s failed: %s", step, qUtf8Printable(description));
    failDictation(description);
    return true;
  }
  return false;
}

void AppModel::reportMissingConfiguration() {
  if (aiProvider_ != AIProvider::apple) {
    failDictation(QStringLiteral("AI isn't configured. Add an endpoint, model and key in Settings."));
    return;
  }
  const QString availability = platform_.languageModel
                                   ? AIService::appleIntelligenceAvailabilityDescription(*platform_.languageModel)
                                   : QString();
  failDictation(QStringLiteral("Apple Intelligence is unavailable. ") + availability);
}

QCoro::Task<> AppModel::finishGenerate(QString instruction, std::optional<QString> context, qint64 generation) {
  const std::optional<RunningApplication> target = targetApp_;
  setIsGenerateSession(true);
  setIsEditSession(false);
  setStatus(QStringLiteral("Generating…"));
  setOverlayPhase(OverlayPhase::processing);
  setAIProcessing(AIProcessing::generate);
  if (instruction.isEmpty()) {
    failDictation(QStringLiteral("Say what to generate after “") + generateTriggerDisplay() + QStringLiteral("”."));
    co_return;
  }
  const std::optional<AIService::Configuration> configuration = aiConfiguration();
  if (!configuration) {
    reportMissingConfiguration();
    co_return;
  }
  qCInfo(lcAi, "generate request: app=%s instruction=%lld context=%lld chars",
         qUtf8Printable(FlowSupport::bundleOrNil(targetApp_)), characters(instruction),
         context ? characters(*context) : 0LL);

  QPointer<AppModel> self(this);
  QCoro::Task<QString> request =
      AIService::generate(instruction, context, activeProfile_, *configuration, aiServices());
  QCoro::Task<Settled> settling = settle(std::move(request));
  const Settled settled = co_await settling;
  if (!self) co_return;
  if (endsAfterAnswer("generate", generation, settled.failure, instruction, target)) co_return;
  const QString& answer = settled.answer;
  setCleanedText(answer);
  captureDictation(instruction, answer, QStringLiteral("generate"));
  recordHistory(instruction, answer);
  setStatus(QStringLiteral("Idle"));
  setOverlayPhase(OverlayPhase::done);
  if (autoInsert_) {
    QCoro::Task<> insertion = insertText(answer, targetApp_);
    co_await insertion;
    if (!self) co_return;
  }
  closeOverlay();
}

QCoro::Task<> AppModel::finishEdit(SelectionSnapshot selection) {
  const qint64 generation = sessionGeneration_;
  // The edit completes into the application it began with, even when a newer dictation has
  // taken targetApp over by the time the selection check returns.
  const std::optional<RunningApplication> target = targetApp_;
  setStatus(QStringLiteral("Rewriting…"));
  setOverlayPhase(OverlayPhase::processing);
  setAIProcessing(AIProcessing::edit);
  const QString instruction = Text::trimmed(finalizedText_ + volatileText_);
  if (instruction.isEmpty()) {
    failDictation(QStringLiteral("No instruction heard. Select text and say what to change."));
    co_return;
  }
  const std::optional<AIService::Configuration> configuration = aiConfiguration();
  if (!configuration) {
    reportMissingConfiguration();
    co_return;
  }
  qCInfo(lcAi, "edit request: app=%s selection=%lld instruction=%lld chars",
         qUtf8Printable(FlowSupport::bundleOrNil(target)), characters(selection.text), characters(instruction));
  const QString system = editPrompt() + label(activeProfile_) + QStringLiteral(".");
  const QString user = editEnvelope(selection.text, instruction);

  QPointer<AppModel> self(this);
  QCoro::Task<QString> request = configuration->provider == AIProvider::apple
                                     ? AIService::completeOnDevice(system, user, editTokens, aiServices())
                                     : AIService::completeHTTP(system, user, *configuration, editTokens, aiServices());
  QCoro::Task<Settled> settling = settle(std::move(request));
  const Settled settled = co_await settling;
  if (!self) co_return;
  if (endsAfterAnswer("edit", generation, settled.failure, instruction, target)) co_return;
  const QString result = AIService::stripWrappingFence(settled.answer);
  setCleanedText(result);
  captureDictation(instruction, result, QStringLiteral("edit"));
  recordHistory(instruction, result);

  QFuture<bool> check = SelectionService::isStillSelected(platform_, selection);
  const bool stillSelected = co_await check;
  if (!self) co_return;
  // A newer dictation may have begun during the check: it owns status, phase and overlay.
  const bool current = sessionGeneration_ == generation;
  if (stillSelected) {
    if (current) {
      setStatus(QStringLiteral("Idle"));
      setOverlayPhase(OverlayPhase::done);
    }
    if (autoInsert_) {
      QCoro::Task<> insertion = insertText(result, target);
      co_await insertion;
      if (!self) co_return;
    }
  } else {
    setErrorMessage(
        historyEnabled_
            ? QStringLiteral("The selection changed before the rewrite finished — the result is in History.")
            : QStringLiteral("The selection changed before the rewrite finished."));
    if (current) {
      setOverlayPhase(OverlayPhase::error);
      setStatus(QStringLiteral("Idle"));
    }
  }
  if (current) closeOverlay();
}

QCoro::Task<> AppModel::finishPolish(QString base, QString raw, qint64 generation) {
  const std::optional<AIService::Configuration> configuration =
      Text::trimmed(base).isEmpty() || PolishGuard::words(base).size() < 4 ? std::nullopt : aiConfiguration();
  if (!configuration) {
    QCoro::Task<> finish = finishDictation(base, raw);
    co_await finish;
    co_return;
  }
  const std::optional<RunningApplication> target = targetApp_;
  setCleanedText(base);
  setStatus(QStringLiteral("Polishing…"));
  setOverlayPhase(OverlayPhase::processing);
  setAIProcessing(AIProcessing::polish);
  qCInfo(lcAi, "polish request: app=%s chars=%lld", qUtf8Printable(FlowSupport::bundleOrNil(targetApp_)),
         characters(base));

  QPointer<AppModel> self(this);
  QCoro::Task<QString> request = AIService::polish(base, activeProfile_, *configuration, aiServices());
  QCoro::Task<Settled> settling = settle(std::move(request));
  const Settled settled = co_await settling;
  if (!self) co_return;
  if (sessionGeneration_ != generation) {
    recordHistory(raw, base, target);
    co_return;
  }
  if (settled.failure) {
    qCCritical(lcAi, "polish failed: %s", qUtf8Printable(FlowSupport::describe(settled.failure)));
  }
  QString result = base;
  if (!settled.failure) {
    if (const std::optional<QString> reason = PolishGuard::rejection(settled.answer, base))
      qCInfo(lcAi, "polish rejected: reason=%s chars=%lld", qUtf8Printable(*reason), characters(settled.answer));
    else
      result = settled.answer;
  }
  QCoro::Task<> finish = finishDictation(result, raw);
  co_await finish;
}

QCoro::Task<> AppModel::finishDictation(QString cleaned, QString raw) {
  setCleanedText(cleaned);
  setAIProcessing(std::nullopt);
  captureDictation(raw, cleaned, QStringLiteral("dictation"));
  recordHistory(raw, cleaned);
  if (overlayPhase_ != OverlayPhase::error) setOverlayPhase(OverlayPhase::done);
  setStatus(QStringLiteral("Idle"));
  if (autoInsert_) {
    QPointer<AppModel> self(this);
    QCoro::Task<> insertion = insertText(cleaned, targetApp_);
    co_await insertion;
    if (!self) co_return;
  }
  closeOverlay();
}
