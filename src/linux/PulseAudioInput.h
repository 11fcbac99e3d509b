#pragma once
// The default input source of the sound server (PulseAudio, or PipeWire through its Pulse
// interface), read with libpulse's threaded main loop. The connection to the server is made
// once and kept, so a start only opens a record stream. The server delivers small fragments
// (about 10 ms) for a short start-up and a small tail; they are handed on in buffers of the
// requested size on the main loop's thread, in the source's own rate and channel count as
// 32-bit floats.
#include <QString>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/platform/AudioInput.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

class PulseAudioInput final : public AudioInput {
 public:
  PulseAudioInput();
  ~PulseAudioInput() override;
  PulseAudioInput(const PulseAudioInput&) = delete;
  PulseAudioInput& operator=(const PulseAudioInput&) = delete;

  AudioFormat inputFormat() override;
  // Opens a record stream on the default source and closes it again, within one second.
  bool canOpenInput() override;
  std::unique_ptr<AudioConverter> makeConverter(const AudioFormat& from, const AudioFormat& to) override;
  bool start(const AudioFormat& format, int framesPerBuffer, BufferHandler handler, QString* error) override;
  void stop() override;

 private:
  static void contextStateChanged(pa_context* context, void* self);
  static void streamStateChanged(pa_stream* stream, void* self);
  static void streamReadable(pa_stream* stream, size_t bytes, void* self);

  class Deadline;
  // With a deadline, gives up (false) once it has passed.
  bool ensureConnectedLocked(QString* error, const Deadline* deadline = nullptr);
  void disconnectLocked();
  // Detaches our callbacks from the stream and lets it go; with the loop locked.
  void releaseStreamLocked();
  void readLocked(bool deliverRemainder);
  void deliverLocked(const float* frames, int count);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  BufferHandler handler_;
  AudioFormat format_;
  int framesPerBuffer_ = 1024;
  std::vector<float> pending_;  // frames short of a whole buffer
  qint64 framesDelivered_ = 0;  // of this stream, to the handler
  // Fragments read so far, to let stop() wait for the one in flight.
  std::mutex readLock_;
  std::condition_variable readSignal_;
  unsigned long reads_ = 0;
};
