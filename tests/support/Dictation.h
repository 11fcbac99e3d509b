#pragma once
// A dictation as a user makes one with the built app: hold the shortcut's key (XTest), speak
// into the session's virtual microphone (paplay into its sink), release. Include after every
// Qt header: XTestInjector.h comes with the X headers.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <functional>

#include "support/AppProcess.h"
#include "support/PasteTargets.h"
#include "support/SpeechSupport.h"
#include "support/TestSupport.h"
#include "support/XTestInjector.h"

namespace Dictation {

inline constexpr int timeoutMs = 30000;
// The key of the right-Option hold binding (Bindings::rightOptionHold) as XTest names it.
inline const QString holdKey = QStringLiteral("Alt_R");
// A sentence of everyday dictation, the first of SpeechSupport::everydaySentences().
inline const QString sentence = QStringLiteral("Please send me the report by Friday afternoon.");
// The engine's word error rate on flite's voice through the virtual microphone.
inline constexpr double maxWordErrorRate = 0.30;
// The app's log line once it has tried to insert a dictation, whether that worked or not.
// ("Could not insert" is only the text it shows; it never logs it.)
inline const QRegularExpression insertionTried{QStringLiteral("^insertion path: |^insertion failed")};

inline QString sink() {
  const QByteArray s = qgetenv("LORVANE_TEST_SINK");
  return s.isEmpty() ? QStringLiteral("vspk") : QString::fromUtf8(s);
}

// Plays the WAV into the virtual microphone; `meanwhile` runs on every turn of the event loop.
inline bool play(const QString& wav, const std::function<void()>& meanwhile = {}) {
  QProcess player;
  player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink(), wav});
  if (!player.waitForStarted(10000)) return false;
  const bool ended = TestSupport::waitUntil([&] {
    if (meanwhile) meanwhile();
    return player.state() == QProcess::NotRunning;
  }, 60000);
  return ended && player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
}

// Presses the key, waits until the app listens, plays the WAV (none: says nothing) and
// releases the key. False when the app never listened or the player failed; the key is
// released in every case.
inline bool holdAndSpeak(AppProcess& app, XTestInjector& keys, const QString& key, const QString& wav,
                         qsizetype from, const std::function<void()>& meanwhile = {}) {
  if (!keys.press(key)) return false;
  const bool listening = app.waitForLog(QStringLiteral("engine listening"), timeoutMs, from);
  const bool played = listening && (wav.isEmpty() || play(wav, meanwhile));
  keys.release(key);
  return listening && played;
}

// Clears the target's text field, brings its window up and gives the field the focus.
inline bool focusText(PasteTargets::Target& target, const QString& field = QStringLiteral("text")) {
  return target.request(QStringLiteral("clear")) == QLatin1String("ok") && target.activate() &&
         target.request(QStringLiteral("focus ") + field) == QLatin1String("ok");
}

// holdAndSpeak with the hold key, then waits until the app has tried the insertion and, with
// `waitForCapture`, until the capture file has changed; `meanwhile` also runs while that is
// awaited.
inline bool dictateUntilInserted(AppProcess& app, XTestInjector& keys, const QString& wav, qsizetype from,
                                 const std::function<void()>& meanwhile = {}, bool waitForCapture = false) {
  const QByteArray captureBefore = waitForCapture ? AppProcess::contents(app.captureFile()) : QByteArray();
  if (!holdAndSpeak(app, keys, holdKey, wav, from, meanwhile)) return false;
  if (!app.waitForLog(insertionTried, timeoutMs, from)) return false;
  if (!waitForCapture) return true;
  return TestSupport::waitUntil([&] {
    if (meanwhile) meanwhile();
    return AppProcess::contents(app.captureFile()) != captureBefore;
  }, timeoutMs);
}

inline double wordErrorRate(const QString& reference, const QString& heard) {
  const QStringList ref = SpeechSupport::words(reference);
  return double(SpeechSupport::wordErrors(ref, SpeechSupport::words(heard))) / double(ref.size());
}

// The last line of the capture log, as an object; empty when there is none.
inline QJsonObject lastCaptureLine(const QString& path) {
  const QList<QByteArray> lines = AppProcess::contents(path).split('\n');
  for (auto it = lines.crbegin(); it != lines.crend(); ++it)
    if (!it->trimmed().isEmpty()) return QJsonDocument::fromJson(*it).object();
  return {};
}

}  // namespace Dictation
