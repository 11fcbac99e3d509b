#pragma once
// The microphone: buffers in the device's own format, delivered on a capture thread.
#include <QString>
#include <functional>
#include <vector>

struct AudioFormat {
  double sampleRate = 0;
  int channels = 0;  // samples are interleaved float32
};

class AudioInput {
 public:
  using BufferHandler = std::function<void(const float* interleaved, int frames, const AudioFormat& format)>;
  virtual ~AudioInput() = default;
  virtual bool hasInputDevice() = 0;
  virtual AudioFormat deviceFormat() = 0;
  // Starts capture; the handler runs on the capture thread. False with a reason on failure.
  virtual bool start(BufferHandler handler, int framesPerBuffer, QString* error) = 0;
  // Stops capture; returns after the last buffer has been handed to the handler.
  virtual void stop() = 0;
};
