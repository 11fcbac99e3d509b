#pragma once
// Helpers for driving the speech engine from tests and benchmarks: run start() and stop()
// as detached tasks and wait for them on the event loop; make spoken fixtures with flite;
// word error rate.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/pipeline/SpeechEngine.h"
#include "TestSupport.h"

namespace SpeechSupport {

struct Outcome {
  bool done = false;
  QString error;
  std::optional<SpeechEngineError::Case> errorCase;
  std::optional<QString> recording;
};

inline QCoro::Task<> runStart(SpeechEngine& engine, QString locale, std::shared_ptr<Outcome> out) {
  try {
    co_await engine.start(locale);
  } catch (const SpeechEngineError& e) {
    out->error = e.description();
    out->errorCase = e.errorCase();
  } catch (const LocalizedError& e) {
    out->error = e.description();
  }
  out->done = true;
}

inline QCoro::Task<> runStop(SpeechEngine& engine, std::shared_ptr<Outcome> out) {
  out->recording = co_await engine.stop();
  out->done = true;
}

inline std::shared_ptr<Outcome> startEngine(SpeechEngine& engine, const QString& locale = QStringLiteral("en-US"),
                                            int timeoutMs = 10000) {
  auto out = std::make_shared<Outcome>();
  runStart(engine, locale, out);
  TestSupport::waitUntil([&] { return out->done; }, timeoutMs);
  return out;
}

inline std::shared_ptr<Outcome> stopEngine(SpeechEngine& engine, int timeoutMs = 20000) {
  auto out = std::make_shared<Outcome>();
  runStop(engine, out);
  TestSupport::waitUntil([&] { return out->done; }, timeoutMs);
  return out;
}

// Ten sentences of everyday dictation.
inline QStringList everydaySentences() {
  return {
      QStringLiteral("Please send me the report by Friday afternoon."),
      QStringLiteral("I will call you back in ten minutes."),
      QStringLiteral("The meeting has been moved to next Tuesday."),
      QStringLiteral("Can you pick up some milk on the way home?"),
      QStringLiteral("Thank you for your help with the project."),
      QStringLiteral("Let me know if you have any questions."),
      QStringLiteral("We need to book a table for four people."),
      QStringLiteral("The weather is nice today so I will walk to work."),
      QStringLiteral("Remind me to water the plants tomorrow morning."),
      QStringLiteral("I am running a little late for dinner."),
  };
}

// Twenty sentences: the ten above and ten more of the same kind, for figures over a larger set.
inline QStringList twentySentences() {
  return everydaySentences() + QStringList{
      QStringLiteral("The train leaves the station at half past seven."),
      QStringLiteral("Could you check the numbers in the second chapter?"),
      QStringLiteral("My brother is coming to visit us next week."),
      QStringLiteral("We should finish the first draft before lunch."),
      QStringLiteral("Turn left at the bank and park near the door."),
      QStringLiteral("She bought a new phone and a blue coat."),
      QStringLiteral("The children played in the garden all day."),
      QStringLiteral("Send the letter to the office in the morning."),
      QStringLiteral("I think we can fix the problem by tomorrow."),
      QStringLiteral("Our flight was delayed because of the storm."),
  };
}

inline bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(120000)) return false;
  if (output) *output = QString::fromUtf8(p.readAllStandardOutput());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Speaks the sentence with one of flite's voices (slt unless told) into a 16 kHz mono 16-bit
// WAV with 0.3 s of silence on both sides; returns the path, or an empty text when flite or
// sox failed.
inline QString speak(const QString& sentence, const QString& folder, const QString& name,
                     const QString& voice = QStringLiteral("slt")) {
  const QString raw = QDir(folder).filePath(name + QStringLiteral("-raw.wav"));
  const QString wav = QDir(folder).filePath(name + QStringLiteral(".wav"));
  if (!run(QStringLiteral("flite"), {QStringLiteral("-voice"), voice, QStringLiteral("-t"), sentence,
                                     QStringLiteral("-o"), raw}))
    return {};
  if (!run(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                   QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                   QStringLiteral("signed-integer"), wav, QStringLiteral("pad"), QStringLiteral("0.3"),
                                   QStringLiteral("0.3")}))
    return {};
  QFile::remove(raw);
  return wav;
}

inline QStringList words(const QString& text) {
  QString t = text.toLower();
  t.replace(QRegularExpression(QStringLiteral("[^a-z0-9' ]")), QStringLiteral(" "));
  return t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Word-level edit distance between a reference and a hypothesis.
inline int wordErrors(const QStringList& reference, const QStringList& hypothesis) {
  std::vector<int> row(static_cast<size_t>(hypothesis.size() + 1));
  for (size_t j = 0; j < row.size(); ++j) row[j] = static_cast<int>(j);
  for (qsizetype i = 1; i <= reference.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
      const int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[static_cast<size_t>(hypothesis.size())];
}

}  // namespace SpeechSupport
