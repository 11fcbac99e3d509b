#include "platform/linux/PulseAudioInput.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstring>

#include "platform/Log.h"
#include "platform/linux/SoxrConverter.h"

namespace {
QString describe(pa_context* context) {
  return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED));
}

// Waits on the locked main loop until the operation is done; false when it was cancelled
// (the connection died).
bool awaitOperation(pa_threaded_mainloop* loop, pa_operation* op) {
  if (!op) return false;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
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

PulseAudioInput::PulseAudioInput() {
  m_loop = pa_threaded_mainloop_new();
  if (m_loop && pa_threaded_mainloop_start(m_loop) < 0) {
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
  }
  if (!m_loop) qCWarning(lcSpeech) << "cannot start the sound server's main loop";
}

PulseAudioInput::~PulseAudioInput() {
  if (!m_loop) return;
  stop();
  pa_threaded_mainloop_lock(m_loop);
  disconnectLocked();
  pa_threaded_mainloop_unlock(m_loop);
  pa_threaded_mainloop_stop(m_loop);
  pa_threaded_mainloop_free(m_loop);
}

void PulseAudioInput::contextStateChanged(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseAudioInput*>(self)->m_loop, 0);
}

void PulseAudioInput::streamStateChanged(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseAudioInput*>(self)->m_loop, 0);
}

void PulseAudioInput::streamReadable(pa_stream*, size_t, void* self) {
  auto* input = static_cast<PulseAudioInput*>(self);
  input->readLocked(false);
  {
    std::lock_guard guard(input->m_readLock);
    ++input->m_reads;
  }
  input->m_readSignal.notify_all();
}

bool PulseAudioInput::ensureConnectedLocked(QString* error) {
  if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY) return true;
  disconnectLocked();  // a connection the server dropped is made anew
  m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Lorvane");
  if (!m_context) {
    if (error) *error = QStringLiteral("cannot create a sound server connection");
    return false;
  }
  pa_context_set_state_callback(m_context, &PulseAudioInput::contextStateChanged, this);
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    if (error) *error = describe(m_context);
    disconnectLocked();
    return false;
  }
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY) return true;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      if (error) *error = describe(m_context);
      disconnectLocked();
      return false;
    }
    pa_threaded_mainloop_wait(m_loop);
  }
}

void PulseAudioInput::disconnectLocked() {
  if (!m_context) return;
  pa_context_set_state_callback(m_context, nullptr, nullptr);
  pa_context_disconnect(m_context);
  pa_context_unref(m_context);
  m_context = nullptr;
}

AudioFormat PulseAudioInput::inputFormat() {
  if (!m_loop) return {};
  pa_threaded_mainloop_lock(m_loop);
  AudioFormat format;
  QString error;
  if (ensureConnectedLocked(&error)) {
    Lookup lookup{m_loop, {}, {}, false};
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
    if (awaitOperation(m_loop, pa_context_get_server_info(m_context, serverInfo, &lookup)) &&
        !lookup.defaultSource.isEmpty()) {
      awaitOperation(m_loop, pa_context_get_source_info_by_name(m_context, lookup.defaultSource.constData(),
                                                                sourceInfo, &lookup));
    }
    if (lookup.found && lookup.sampleSpec.channels > 0 && lookup.sampleSpec.rate > 0)
      format = AudioFormat{double(lookup.sampleSpec.rate), int(lookup.sampleSpec.channels), SampleFormat::float32};
    else
      qCInfo(lcSpeech) << "the sound server has no default input source";
  } else {
    qCInfo(lcSpeech) << "no sound server:" << error;
  }
  pa_threaded_mainloop_unlock(m_loop);
  return format;
}

std::unique_ptr<AudioConverter> PulseAudioInput::makeConverter(const AudioFormat& from, const AudioFormat& to) {
  return SoxrConverter::make(from, to);
}

bool PulseAudioInput::start(const AudioFormat& format, int framesPerBuffer, BufferHandler handler, QString* error) {
  if (!m_loop) {
    if (error) *error = QStringLiteral("the sound server's main loop is not running");
    return false;
  }
  if (!format.isUsable() || format.sampleFormat != SampleFormat::float32 || framesPerBuffer <= 0) {
    if (error) *error = QStringLiteral("unsupported capture format");
    return false;
  }
  pa_threaded_mainloop_lock(m_loop);
  if (m_stream) {
    pa_threaded_mainloop_unlock(m_loop);
    if (error) *error = QStringLiteral("capture is already running");
    return false;
  }
  if (!ensureConnectedLocked(error)) {
    pa_threaded_mainloop_unlock(m_loop);
    return false;
  }
  pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(format.sampleRate),
                      static_cast<uint8_t>(format.channels)};
  m_stream = pa_stream_new(m_context, "Dictation", &sampleSpec, nullptr);
  if (!m_stream) {
    if (error) *error = describe(m_context);
    pa_threaded_mainloop_unlock(m_loop);
    return false;
  }
  m_format = format;
  m_framesPerBuffer = framesPerBuffer;
  m_pending.clear();
  m_handler = std::move(handler);
  pa_stream_set_state_callback(m_stream, &PulseAudioInput::streamStateChanged, this);
  pa_stream_set_read_callback(m_stream, &PulseAudioInput::streamReadable, this);
  // Fragments of about 10 ms: the first audio arrives soon after the start and little is
  // still in flight at the stop.
  pa_buffer_attr attr;
  std::memset(&attr, 0xff, sizeof attr);
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10 * 1000, &sampleSpec));
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                    PA_STREAM_INTERPOLATE_TIMING);
  bool ready = pa_stream_connect_record(m_stream, nullptr, &attr, flags) == 0;
  while (ready) {
    const pa_stream_state_t state = pa_stream_get_state(m_stream);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) ready = false;
    else pa_threaded_mainloop_wait(m_loop);
  }
  if (!ready) {
    if (error) *error = describe(m_context);
    releaseStreamLocked();
    m_handler = nullptr;
    pa_threaded_mainloop_unlock(m_loop);
    return false;
  }
  pa_threaded_mainloop_unlock(m_loop);
  return true;
}

void PulseAudioInput::releaseStreamLocked() {
  pa_stream_set_state_callback(m_stream, nullptr, nullptr);
  pa_stream_set_read_callback(m_stream, nullptr, nullptr);
  pa_stream_disconnect(m_stream);
  pa_stream_unref(m_stream);
  m_stream = nullptr;
}

void PulseAudioInput::readLocked(bool deliverRemainder) {
  if (!m_stream) return;
  const int channels = m_format.channels;
  while (pa_stream_readable_size(m_stream) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0) break;
    const size_t samples = bytes / sizeof(float);
    if (data) {
      const auto* floats = static_cast<const float*>(data);
      m_pending.insert(m_pending.end(), floats, floats + samples);
    } else {
      m_pending.insert(m_pending.end(), samples, 0.0f);  // a hole in the stream: keep the time line
    }
    pa_stream_drop(m_stream);
  }
  const size_t perBuffer = static_cast<size_t>(m_framesPerBuffer) * static_cast<size_t>(channels);
  size_t at = 0;
  while (m_pending.size() - at >= perBuffer) {
    deliverLocked(m_pending.data() + at, m_framesPerBuffer);
    at += perBuffer;
  }
  if (deliverRemainder && m_pending.size() - at >= static_cast<size_t>(channels)) {
    deliverLocked(m_pending.data() + at, static_cast<int>((m_pending.size() - at) / channels));
    at = m_pending.size();
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
}

void PulseAudioInput::deliverLocked(const float* frames, int count) {
  if (m_handler) m_handler(AudioBuffer{m_format, frames, count});
}

void PulseAudioInput::stop() {
  if (!m_loop) return;
  unsigned long reads = 0;
  {
    std::lock_guard guard(m_readLock);
    reads = m_reads;
  }
  pa_threaded_mainloop_lock(m_loop);
  const bool running = m_stream != nullptr;
  pa_threaded_mainloop_unlock(m_loop);
  if (!running) return;
  {
    // The fragment the server is filling now holds the last sound before the stop: wait for
    // it, but never longer than two fragments.
    std::unique_lock guard(m_readLock);
    m_readSignal.wait_for(guard, std::chrono::milliseconds(25), [&] { return m_reads > reads; });
  }
  pa_threaded_mainloop_lock(m_loop);
  if (m_stream) {
    readLocked(true);
    releaseStreamLocked();
  }
  m_handler = nullptr;
  m_pending.clear();
  pa_threaded_mainloop_unlock(m_loop);
}
