#include "linux/PulseAudioInput.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "core/platform/Log.h"
#include "linux/SoxrConverter.h"

namespace {
QString describe(pa_context* context) {
  return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED));
}

// Waits on the locked main loop until the operation is done; false when it was cancelled
// (the connection died) or `expired` says the time is up, which cancels it.
bool awaitOperation(pa_threaded_mainloop* loop, pa_operation* op, const std::function<bool()>& expired = {}) {
  if (!op) return false;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
    if (expired && expired()) {
      pa_operation_cancel(op);
      break;
    }
    pa_threaded_mainloop_wait(loop);
  }
  const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
  pa_operation_unref(op);
  return done;
}

struct Lookup {
  pa_threaded_mainloop* loop;
  QByteArray defaultSource;
  pa_sample_spec sampleSpec{};
  bool found = false;
};
}  // namespace

// A time limit for waits on the locked main loop: when it passes, the loop's waiters are woken
// and expired() turns true. Created and destroyed with the loop locked; the loop thread runs
// fired() with the lock held, so expired_ needs no lock of its own.
class PulseAudioInput::Deadline {
 public:
  Deadline(pa_threaded_mainloop* loop, pa_usec_t fromNow) : loop_(loop), api_(pa_threaded_mainloop_get_api(loop)) {
    timeval when;
    pa_timeval_add(pa_gettimeofday(&when), fromNow);
    event_ = api_->time_new(api_, &when, &Deadline::fired, this);
  }
  ~Deadline() {
    if (event_) api_->time_free(event_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  // Without a timer event the wait could not be bounded: count that as expired.
  bool expired() const { return expired_ || !event_; }

 private:
  static void fired(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto* deadline = static_cast<Deadline*>(self);
    deadline->expired_ = true;
    pa_threaded_mainloop_signal(deadline->loop_, 0);
  }

  pa_threaded_mainloop* loop_;
  pa_mainloop_api* api_;
  pa_time_event* event_ = nullptr;
  bool expired_ = false;
};

PulseAudioInput::PulseAudioInput() {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ && pa_threaded_mainloop_start(loop_) < 0) {
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }
  if (!loop_) qCWarning(lcSpeech) << "cannot start the sound server's main loop";
}

PulseAudioInput::~PulseAudioInput() {
  if (!loop_) return;
  stop();
  pa_threaded_mainloop_lock(loop_);
  disconnectLocked();
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

void PulseAudioInput::contextStateChanged(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseAudioInput*>(self)->loop_, 0);
}

void PulseAudioInput::streamStateChanged(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseAudioInput*>(self)->loop_, 0);
}

void PulseAudioInput::streamReadable(pa_stream*, size_t, void* self) {
  auto* input = static_cast<PulseAudioInput*>(self);
  input->readLocked(false);
  {
    std::lock_guard guard(input->readLock_);
    ++input->reads_;
  }
  input->readSignal_.notify_all();
}

bool PulseAudioInput::ensureConnectedLocked(QString* error, const Deadline* deadline) {
  if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return true;
  disconnectLocked();  // a connection the server dropped is made anew
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Lorvane");
  if (!context_) {
    if (error) *error = QStringLiteral("cannot create a sound server connection");
    return false;
  }
  pa_context_set_state_callback(context_, &PulseAudioInput::contextStateChanged, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    if (error) *error = describe(context_);
    disconnectLocked();
    return false;
  }
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) return true;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      if (error) *error = describe(context_);
      disconnectLocked();
      return false;
    }
    if (deadline && deadline->expired()) {
      if (error) *error = QStringLiteral("the sound server did not answer in time");
      disconnectLocked();
      return false;
    }
    pa_threaded_mainloop_wait(loop_);
  }
}

void PulseAudioInput::disconnectLocked() {
  if (!context_) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

AudioFormat PulseAudioInput::inputFormat() {
  if (!loop_) return {};
  pa_threaded_mainloop_lock(loop_);
  AudioFormat format;
  QString error;
  // The main thread asks this: a server that does not answer must not hold it for long.
  const Deadline deadline(loop_, PA_USEC_PER_SEC);
  const auto expired = [&deadline] { return deadline.expired(); };
  if (ensureConnectedLocked(&error, &deadline)) {
    Lookup lookup{loop_, {}, {}, false};
    auto serverInfo = [](pa_context*, const pa_server_info* info, void* data) {
      auto* l = static_cast<Lookup*>(data);
      if (info && info->default_source_name) l->defaultSource = info->default_source_name;
      pa_threaded_mainloop_signal(l->loop, 0);
    };
    auto sourceInfo = [](pa_context*, const pa_source_info* info, int eol, void* data) {
      auto* l = static_cast<Lookup*>(data);
      if (info && !eol) {
        l->sampleSpec = info->sample_spec;
        l->found = true;
      }
      pa_threaded_mainloop_signal(l->loop, 0);
    };
    if (awaitOperation(loop_, pa_context_get_server_info(context_, serverInfo, &lookup), expired) &&
        !lookup.defaultSource.isEmpty()) {
      awaitOperation(
          loop_, pa_context_get_source_info_by_name(context_, lookup.defaultSource.constData(), sourceInfo, &lookup),
          expired);
    }
    if (lookup.found && lookup.sampleSpec.channels > 0 && lookup.sampleSpec.rate > 0)
      format = AudioFormat{double(lookup.sampleSpec.rate), int(lookup.sampleSpec.channels), SampleFormat::float32};
    else
      qCInfo(lcSpeech) << "the sound server has no default input source";
  } else {
    qCInfo(lcSpeech) << "no sound server:" << error;
  }
  pa_threaded_mainloop_unlock(loop_);
  return format;
}

bool PulseAudioInput::canOpenInput() {
  if (!loop_) return false;
  pa_threaded_mainloop_lock(loop_);
  if (stream_) {  // capture runs: the microphone is open
    pa_threaded_mainloop_unlock(loop_);
    return true;
  }
  bool opened = false;
  QString error;
  {
    const Deadline deadline(loop_, PA_USEC_PER_SEC);
    if (ensureConnectedLocked(&error, &deadline)) {
      // The server converts to whatever the probe asks for; the source itself is opened as
      // for a dictation.
      const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, 16000, 1};
      pa_stream* probe = pa_stream_new(context_, "Microphone check", &sampleSpec, nullptr);
      if (probe) {
        pa_stream_set_state_callback(probe, &PulseAudioInput::streamStateChanged, this);
        if (pa_stream_connect_record(probe, nullptr, nullptr, PA_STREAM_NOFLAGS) == 0) {
          for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(probe);
            if (state == PA_STREAM_READY) {
              opened = true;
              break;
            }
            if (!PA_STREAM_IS_GOOD(state)) {
              error = describe(context_);
              break;
            }
            if (deadline.expired()) {
              error = QStringLiteral("the record stream did not open in time");
              break;
            }
            pa_threaded_mainloop_wait(loop_);
          }
          pa_stream_disconnect(probe);
        } else {
          error = describe(context_);
        }
        pa_stream_set_state_callback(probe, nullptr, nullptr);
        pa_stream_unref(probe);
      } else {
        error = describe(context_);
      }
    }
  }
  pa_threaded_mainloop_unlock(loop_);
  if (!opened) qCInfo(lcSpeech) << "the microphone cannot be opened:" << error;
  return opened;
}

std::unique_ptr<AudioConverter> PulseAudioInput::makeConverter(const AudioFormat& from, const AudioFormat& to) {
  return SoxrConverter::make(from, to);
}

bool PulseAudioInput::start(const AudioFormat& format, int framesPerBuffer, BufferHandler handler, QString* error) {
  if (!loop_) {
    if (error) *error = QStringLiteral("the sound server's main loop is not running");
    return false;
  }
  if (!format.isUsable() || format.sampleFormat != SampleFormat::float32 || framesPerBuffer <= 0) {
    if (error) *error = QStringLiteral("unsupported capture format");
    return false;
  }
  pa_threaded_mainloop_lock(loop_);
  if (stream_) {
    pa_threaded_mainloop_unlock(loop_);
    if (error) *error = QStringLiteral("capture is already running");
    return false;
  }
  if (!ensureConnectedLocked(error)) {
    pa_threaded_mainloop_unlock(loop_);
    return false;
  }
  pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(format.sampleRate),
                            static_cast<uint8_t>(format.channels)};
  stream_ = pa_stream_new(context_, "Dictation", &sampleSpec, nullptr);
  if (!stream_) {
    if (error) *error = describe(context_);
    pa_threaded_mainloop_unlock(loop_);
    return false;
  }
  format_ = format;
  framesPerBuffer_ = framesPerBuffer;
  pending_.clear();
  framesDelivered_ = 0;
  handler_ = std::move(handler);
  pa_stream_set_state_callback(stream_, &PulseAudioInput::streamStateChanged, this);
  pa_stream_set_read_callback(stream_, &PulseAudioInput::streamReadable, this);
  // Fragments of about 10 ms: the first audio arrives soon after the start and little is
  // still in flight at the stop.
  pa_buffer_attr attr;
  std::memset(&attr, 0xff, sizeof attr);
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10 * 1000, &sampleSpec));
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                    PA_STREAM_INTERPOLATE_TIMING);
  bool ready = pa_stream_connect_record(stream_, nullptr, &attr, flags) == 0;
  while (ready) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state))
      ready = false;
    else
      pa_threaded_mainloop_wait(loop_);
  }
  if (!ready) {
    if (error) *error = describe(context_);
    releaseStreamLocked();
    handler_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
    return false;
  }
  pa_threaded_mainloop_unlock(loop_);
  return true;
}

void PulseAudioInput::releaseStreamLocked() {
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseAudioInput::readLocked(bool deliverRemainder) {
  if (!stream_) return;
  const int channels = format_.channels;
  while (pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) break;
    const size_t samples = bytes / sizeof(float);
    if (data) {
      const auto* floats = static_cast<const float*>(data);
      pending_.insert(pending_.end(), floats, floats + samples);
    } else {
      pending_.insert(pending_.end(), samples, 0.0f);  // a hole in the stream: keep the time line
    }
    pa_stream_drop(stream_);
  }
  const size_t perBuffer = static_cast<size_t>(framesPerBuffer_) * static_cast<size_t>(channels);
  size_t at = 0;
  while (pending_.size() - at >= perBuffer) {
    deliverLocked(pending_.data() + at, framesPerBuffer_);
    at += perBuffer;
  }
  // The stream's first buffer's worth of sound goes out fragment by fragment, as it comes:
  // the recogniser and the meter hear the start of a dictation at once, not a buffer's
  // length later.
  if (framesDelivered_ < framesPerBuffer_) deliverRemainder = true;
  if (deliverRemainder && pending_.size() - at >= static_cast<size_t>(channels)) {
    deliverLocked(pending_.data() + at, static_cast<int>((pending_.size() - at) / channels));
    at = pending_.size();
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

void PulseAudioInput::deliverLocked(const float* frames, int count) {
  framesDelivered_ += count;
  if (handler_) handler_(AudioBuffer{format_, frames, count});
}

void PulseAudioInput::stop() {
  if (!loop_) return;
  unsigned long reads = 0;
  {
    std::lock_guard guard(readLock_);
    reads = reads_;
  }
  pa_threaded_mainloop_lock(loop_);
  const bool running = stream_ != nullptr;
  pa_threaded_mainloop_unlock(loop_);
  if (!running) return;
  {
    // The fragment the server is filling now holds the last sound before the stop: wait for
    // it, but never longer than two fragments.
    std::unique_lock guard(readLock_);
    readSignal_.wait_for(guard, std::chrono::milliseconds(25), [&] { return reads_ > reads; });
  }
  pa_threaded_mainloop_lock(loop_);
  if (stream_) {
    readLocked(true);
    releaseStreamLocked();
  }
  handler_ = nullptr;
  pending_.clear();
  pa_threaded_mainloop_unlock(loop_);
}
