#pragma once
// On-device recognition with PocketSphinx and the distribution's US-English model.
// One decoder, loaded on first use and kept, runs on a worker thread of its own; sessions
// queue their audio to it. Within a session the decoder's voice-activity detection cuts
// utterances: each one's hypothesis becomes a final result when the speech ends (and at the
// end of input), and changing partial hypotheses in between become volatile results.
//
// The decoder normalises each cepstral coefficient by a running mean that it learns from the
// speech it hears. A new decoder starts from the model's means, which fit neither the user's
// microphone nor their voice, and the first dictation after a start would be heard worse than
// the rest: so the means are kept in a state file after each dictation and a new decoder
// starts from them. A missing or unreadable file leaves the model's means.
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/platform/SpeechRecognizer.h"

class PocketSphinxRecognizer final : public SpeechRecognizer {
 public:
  // `stateFile`: where the normalisation state is kept between runs; empty keeps none.
  // `decoderArguments`: PocketSphinx options on top of the model's; the app's own unless told.
  explicit PocketSphinxRecognizer(QString modelDirectory = QString(), QString stateFile = QString(),
                                  QStringList decoderArguments = appDecoderArguments());
  ~PocketSphinxRecognizer() override;

  std::optional<QString> supportedLocale(const QString& locale) override;
  AssetStatus assetStatus(const QString& locale) override;
  QCoro::Task<bool> installAssets(const QString& locale) override;
  std::optional<AudioFormat> audioFormat() override;
  std::unique_ptr<RecognitionSession> makeSession(const QString& locale) override;

  // Where the distribution installs the US-English model.
  static QString defaultModelDirectory();
  // How the app runs the decoder. PocketSphinx's second, flat-lexicon pass runs only once an
  // utterance has ended, and its cost grows with the utterance (about 0.1 s for 5 s of
  // speech, 0.4 s for 17 s), all of it between the release and the text. Left out, with the
  // first pass's beams widened instead (which costs time only while the user speaks, about a
  // third more), the words are as good on the flite voices and the end of an utterance
  // costs tens of ms at most, whatever its length.
  static QStringList appDecoderArguments();

  // Loads the model now, on the calling thread's behalf, and waits for it; false on failure.
  bool loadModel();

  struct Worker;

 private:
  bool modelFilesPresent() const;

  QString modelDirectory_;
  std::shared_ptr<Worker> worker_;
};
