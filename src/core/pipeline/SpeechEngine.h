#pragma once
// Turns microphone audio into text on the device: captures the default input, converts each
// buffer to the recogniser's format and streams it there, reports volatile and final results,
// an input level for the meter and the progress of model preparation, and on request keeps a
// WAV copy of the audio for transcription elsewhere, written by a thread of its own. Everything
// but the input tap and that writer runs on the main thread. The engine writes no log line.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/platform/AudioInput.h"
#include "core/platform/LocalizedError.h"
#include "core/platform/SpeechRecognizer.h"

class SpeechEngineError final : public LocalizedError {
 public:
  enum class Case { unsupportedLocale, engineFailed, noInputDevice, noAudioFormat };

  static SpeechEngineError unsupportedLocale(const QString& identifier);
  static SpeechEngineError engineFailed(const QString& description);
  static SpeechEngineError noInputDevice();
  static SpeechEngineError noAudioFormat();

  Case errorCase() const { return case_; }
  // The locale identifier or the description; empty for the cases without one.
  const QString& payload() const { return payload_; }

 private:
  SpeechEngineError(Case c, QString payload, QString message);
  Case case_;
  QString payload_;
};

class SpeechEngine final {
 public:
  enum class State { idle, starting, running, stopping };

  SpeechEngine(std::shared_ptr<AudioInput> audioInput, std::shared_ptr<SpeechRecognizer> recognizer,
               QString temporaryFolder);
  ~SpeechEngine();
  SpeechEngine(const SpeechEngine&) = delete;
  SpeechEngine& operator=(const SpeechEngine&) = delete;

  // Called on the main thread for every recogniser result.
  std::function<void(const QString& text, bool isFinal)> onResult;
  // Called on the main thread when the recogniser fails during a run.
  std::function<void(const LocalizedError& error)> onError;
  // Called on the main thread with the model-preparation texts during start().
  std::function<void(const QString& text)> onStatus;
  // Called once per input buffer on the capture thread, with a level in 0…1.
  std::function<void(float level)> onAudioLevel;
  // The user's vocabulary, handed to the recogniser trimmed and without blank entries.
  QStringList contextualStrings;
  // Keep a WAV copy of the input during the next start. A run that records needs no on-device
  // model: for a locale the recogniser does not know it captures, meters and records, and
  // reports no words.
  bool recordsAudio = false;

  // Returns when the engine listens. Throws SpeechEngineError or the recogniser's error.
  // A start while the engine runs returns at once; one while another start is still under
  // way is refused with engineFailed, since both would open the microphone.
  QCoro::Task<void> start(QString locale);
  // Returns once every result of the run, the final ones included, reached onResult: the
  // recording's path, or none.
  QCoro::Task<std::optional<QString>> stop();
  // The locale of the on-device model that recognises the given one (en-US for en-GB, say),
  // or none when no model here does.
  std::optional<QString> onDeviceLocale(const QString& locale) const;

  State state() const;

 private:
  friend class TestSpeechEngine;
  class RecordingWriter;
  struct RunEnd;

  static float level(const AudioBuffer& buffer);
  static int conversionCapacity(double sourceRate, double targetRate, int frames);
  static std::optional<std::vector<qint16>> convert(const AudioBuffer& buffer, AudioConverter& converter,
                                                    const AudioFormat& target);
  static std::vector<qint16> drain(AudioConverter& converter, int channels);
  static bool keepsRecordingOfSize(std::optional<qint64> bytes);
  void discardRecording();
  std::optional<QString> finishRecording();
  void startSession();
  // Makes the model of a supported locale available, telling its progress through onStatus.
  QCoro::Task<void> installModel(QString locale);

  std::shared_ptr<AudioInput> audioEngine_;
  std::shared_ptr<SpeechRecognizer> recognizer_;
  QString temporaryFolder_;
  // The recognition session of the current run: the recogniser and the input it consumes.
  std::unique_ptr<RecognitionSession> session_;
  bool inputOpen_ = false;  // the session still takes input
  std::shared_ptr<AudioConverter> converter_;
  std::optional<AudioFormat> analyzerFormat_;
  std::shared_ptr<RunEnd> runEnd_;  // reached once the session's last result was delivered
  std::shared_ptr<RecordingWriter> recordingWriter_;
  bool isRunning_ = false;
  bool starting_ = false;
  int stopping_ = 0;
  // Runs on the recording's writer thread before each write to the file.
  std::function<void()> beforeRecordingWrite_;
  // Work posted to the main thread from the recogniser's thread dies with this object.
  std::unique_ptr<QObject> context_;
  // The recogniser's thread posts through this gate, which the destructor closes first: a
  // session a suspended stop() still holds may outlive the engine and its context.
  struct PostGate;
  std::shared_ptr<PostGate> gate_;
};
