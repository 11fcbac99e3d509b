#pragma once
// The microphone: the default input source of the sound server, captured in the device's
// own format and handed over in buffers on a capture thread; plus the sample-rate and
// channel converters that take such buffers to the recogniser's and the recording's format.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

enum class SampleFormat { float32, int16, other };

struct AudioFormat {
  double sampleRate = 0;
  int channels = 0;  // samples are interleaved
  SampleFormat sampleFormat = SampleFormat::float32;

  bool isUsable() const { return channels > 0 && sampleRate > 0; }
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// One buffer of interleaved frames; the memory belongs to the caller and lives only for the call.
struct AudioBuffer {
  AudioFormat format;
  const void* data = nullptr;
  int frames = 0;

  const float* floatSamples() const {
    return format.sampleFormat == SampleFormat::float32 ? static_cast<const float*>(data) : nullptr;
  }
  const qint16* int16Samples() const {
    return format.sampleFormat == SampleFormat::int16 ? static_cast<const qint16*>(data) : nullptr;
  }
};

// Converts a stream of buffers to 16-bit integer samples in another rate and channel count.
// Its filter state runs on from one buffer to the next: every call converts exactly one
// input buffer and never ends the stream, so no sample is dropped or doubled at the seams.
class AudioConverter {
 public:
  virtual ~AudioConverter() = default;
  // Writes at most `capacity` frames of interleaved samples to `out`; returns the number of
  // frames written (0 when the filter holds everything back for now), or -1 on failure.
  virtual int convert(const AudioBuffer& input, qint16* out, int capacity) = 0;
  // Ends the stream: writes at most `capacity` frames of what the filter still holds back;
  // call again until it gives 0. A converter that holds nothing back gives 0 at once.
  virtual int drain(qint16* out, int capacity) {
    Q_UNUSED(out);
    Q_UNUSED(capacity);
    return 0;
  }
};

class AudioInput {
 public:
  using BufferHandler = std::function<void(const AudioBuffer& buffer)>;
  virtual ~AudioInput() = default;

  // The default input device's format; 0 channels and rate 0 when there is no device.
  virtual AudioFormat inputFormat() = 0;
  // Whether recording from the default input device would start: a backing that can tries to
  // open (and at once closes) a stream, within about a second. True while capture runs. May
  // block; call it off the main thread.
  virtual bool canOpenInput() { return inputFormat().isUsable(); }
  // A converter from `from` to `to` (whose sample format must be int16); none for a pair
  // it cannot convert.
  virtual std::unique_ptr<AudioConverter> makeConverter(const AudioFormat& from, const AudioFormat& to) = 0;
  // Starts capture in `format`, in buffers of about `framesPerBuffer` frames; the handler
  // runs on the capture thread. False, with the reason, when capture cannot start; the
  // handler is then never called.
  virtual bool start(const AudioFormat& format, int framesPerBuffer, BufferHandler handler, QString* error) = 0;
  // Stops capture. Everything captured up to this call has been handed to the handler when it
  // returns, and the handler is never called again.
  virtual void stop() = 0;
};
