#pragma once
// The on-device speech recogniser: locales and models, and one recognition session per
// dictation that takes 16-bit audio in the recogniser's format and reports volatile and
// final text.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/platform/AudioInput.h"

class RecognitionSession {
 public:
  struct Result {
    QString text;
    bool isFinal = false;
  };
  // Called on the recogniser's own thread, in order. `ended` comes once, after the last
  // result, when the input was finished; `failed` at most once, after which the session
  // gives no more results but still ends.
  struct Handlers {
    std::function<void(const Result&)> result;
    std::function<void(const QString& description)> failed;
    std::function<void()> ended;
  };

  virtual ~RecognitionSession() = default;
  // Words the recogniser should expect; false when it cannot take them.
  virtual bool setContextualStrings(const QStringList& strings) = 0;
  // Starts recognition over the input given so far and all input to come.
  virtual void start(Handlers handlers) = 0;
  // Safe from any thread; the input is queued without limit, so nothing is lost while the
  // recogniser is busy.
  virtual void feed(std::vector<qint16> samples) = 0;
  // No more input: the last words are recognised and reported, then `ended` is called.
  virtual void finishInput() = 0;
};

class SpeechRecognizer {
 public:
  enum class AssetStatus { unsupported, supported, downloading, installed };

  virtual ~SpeechRecognizer() = default;
  // The supported locale equivalent to the given identifier, or none.
  virtual std::optional<QString> supportedLocale(const QString& locale) = 0;
  virtual AssetStatus assetStatus(const QString& locale) = 0;
  // Makes the locale's model available. Throws a LocalizedError when that fails; false when
  // there is nothing it can do to install it.
  virtual QCoro::Task<bool> installAssets(const QString& locale) = 0;
  // The audio format the recogniser wants, or none.
  virtual std::optional<AudioFormat> audioFormat() = 0;
  // A new session for the locale; none when the recogniser cannot make one.
  virtual std::unique_ptr<RecognitionSession> makeSession(const QString& locale) = 0;
};
