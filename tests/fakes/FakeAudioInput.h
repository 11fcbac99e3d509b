#pragma once
// An in-memory microphone: the test chooses the device format, hands it frames (from a WAV
// file or made up) and they reach the engine's tap on a capture thread of their own, in
// buffers of the size the engine asked for. Its converter takes channel 0 to 16 kHz mono by
// nearest-sample picking with a phase that runs on across buffers, and can be told to fail.
#include <QFile>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/AudioInput.h"

class FakeAudioConverter final : public AudioConverter {
 public:
  enum class Mode { normal, fails, givesNothing };
  FakeAudioConverter(AudioFormat from, AudioFormat to, Mode mode, int holdBack, std::vector<int>* capacities,
                     std::mutex* lock)
      : m_from(from), m_to(to), m_mode(mode), m_holdBack(holdBack), m_capacities(capacities), m_lock(lock) {}

  // Like a filter with a delay: the last `holdBack` frames come out only at the end.
  int drain(qint16* out, int capacity) override {
    const int frames = std::min(capacity, static_cast<int>(m_held.size()) / m_to.channels);
    std::copy(m_held.begin(), m_held.begin() + frames * m_to.channels, out);
    m_held.erase(m_held.begin(), m_held.begin() + frames * m_to.channels);
    return frames;
  }

  int convert(const AudioBuffer& input, qint16* out, int capacity) override {
    {
      std::lock_guard guard(*m_lock);
      m_capacities->push_back(capacity);
    }
    if (m_mode == Mode::fails) return -1;
    if (m_mode == Mode::givesNothing) return 0;
    const double step = m_from.sampleRate / m_to.sampleRate;
    const int stride = std::max(1, input.format.channels);
    int written = 0;
    qint16* const start = out;
    std::vector<qint16> fresh(static_cast<size_t>(capacity) * static_cast<size_t>(m_to.channels));
    out = fresh.data();
    while (m_position < input.frames && written < capacity) {
      const int i = static_cast<int>(m_position);
      float s = 0;
      if (auto f = input.floatSamples()) s = f[i * stride];
      else if (auto n = input.int16Samples()) s = n[i * stride] / 32768.0f;
      const qint16 value = static_cast<qint16>(std::lround(std::clamp(s, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
      for (int c = 0; c < m_to.channels; ++c) out[written * m_to.channels + c] = value;
      ++written;
      m_position += step;
    }
    m_position -= input.frames;
    m_held.insert(m_held.end(), fresh.begin(), fresh.begin() + written * m_to.channels);
    const int ready = std::min(capacity, std::max(0, static_cast<int>(m_held.size()) / m_to.channels - m_holdBack));
    std::copy(m_held.begin(), m_held.begin() + ready * m_to.channels, start);
    m_held.erase(m_held.begin(), m_held.begin() + ready * m_to.channels);
    return ready;
  }

 private:
  AudioFormat m_from, m_to;
  Mode m_mode;
  int m_holdBack;
  double m_position = 0;
  std::vector<qint16> m_held;
  std::vector<int>* m_capacities;
  std::mutex* m_lock;
};

class FakeAudioInput final : public AudioInput {
 public:
  AudioFormat format{16000.0, 1, SampleFormat::float32};
  bool startFails = false;
  QString startFailure = QStringLiteral("The device is busy.");
  bool refusesConverters = false;
  FakeAudioConverter::Mode converterMode = FakeAudioConverter::Mode::normal;
  int converterHoldBack = 0;  // frames each converter keeps until it is drained

  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  std::atomic<int> inputFormatQueries{0};
  int requestedFrames = 0;

  AudioFormat inputFormat() override {
    ++inputFormatQueries;
    return format;
  }

  std::unique_ptr<AudioConverter> makeConverter(const AudioFormat& from, const AudioFormat& to) override {
    if (refusesConverters || to.sampleFormat != SampleFormat::int16) return nullptr;
    return std::make_unique<FakeAudioConverter>(from, to, converterMode, converterHoldBack, &m_capacities, &m_lock);
  }

  bool start(const AudioFormat& f, int framesPerBuffer, BufferHandler handler, QString* error) override {
    if (startFails) {
      if (error) *error = startFailure;
      return false;
    }
    std::lock_guard guard(m_lock);
    ++starts;
    m_started = f;
    requestedFrames = framesPerBuffer;
    m_handler = std::move(handler);
    return true;
  }

  void stop() override {
    std::lock_guard guard(m_lock);
    ++stops;
    m_handler = nullptr;
  }

  bool isCapturing() {
    std::lock_guard guard(m_lock);
    return static_cast<bool>(m_handler);
  }

  // Hands interleaved samples to the tap on a capture thread, in buffers of the requested
  // size (the last one shorter); returns when the thread is done. Nothing happens when no
  // capture runs. Returns the number of buffers delivered.
  int deliver(const std::vector<float>& interleaved) {
    BufferHandler handler;
    AudioFormat f;
    int perBuffer = 0;
    {
      std::lock_guard guard(m_lock);
      handler = m_handler;
      f = m_started;
      perBuffer = requestedFrames > 0 ? requestedFrames : 1024;
    }
    if (!handler) return 0;
    int buffers = 0;
    std::thread capture([&] {
      captureThread = std::this_thread::get_id();
      const int channels = std::max(1, f.channels);
      const int frames = static_cast<int>(interleaved.size()) / channels;
      std::vector<qint16> ints;
      for (int at = 0; at < frames; at += perBuffer) {
        const int n = std::min(perBuffer, frames - at);
        AudioBuffer buffer{f, nullptr, n};
        if (f.sampleFormat == SampleFormat::int16) {
          ints.resize(static_cast<size_t>(n * channels));
          for (int i = 0; i < n * channels; ++i)
            ints[i] = static_cast<qint16>(std::lround(std::clamp(interleaved[at * channels + i], -1.0f, 0.99997f) * 32768.0f));
          buffer.data = ints.data();
        } else {
          buffer.data = interleaved.data() + at * channels;
        }
        handler(buffer);
        ++buffers;
      }
    });
    capture.join();
    return buffers;
  }

  // Samples of a 16-bit PCM WAV file as floats, interleaved; empty when it cannot be read.
  static std::vector<float> readWav(const QString& path, AudioFormat* format = nullptr) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return {};
    int channels = 0, bits = 0;
    double rate = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
      const QByteArray id = bytes.mid(at, 4);
      const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
      const qsizetype body = at + 8;
      if (id == "fmt " && body + 16 <= bytes.size()) {
        channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
        rate = qFromLittleEndian<quint32>(bytes.constData() + body + 4);
        bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
      } else if (id == "data" && bits == 16 && channels > 0) {
        const qsizetype n = std::min<qsizetype>(size, bytes.size() - body) / 2;
        std::vector<float> out(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
          out[i] = qFromLittleEndian<qint16>(bytes.constData() + body + 2 * i) / 32768.0f;
        if (format) *format = AudioFormat{rate, channels, SampleFormat::int16};
        return out;
      }
      at = body + size + (size & 1);
    }
    return {};
  }

  std::vector<int> capacities() {
    std::lock_guard guard(m_lock);
    return m_capacities;
  }

  std::thread::id captureThread;

 private:
  std::mutex m_lock;
  BufferHandler m_handler;
  AudioFormat m_started;
  std::vector<int> m_capacities;
};
