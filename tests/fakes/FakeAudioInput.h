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
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/platform/AudioInput.h"

class FakeAudioConverter final : public AudioConverter {
 public:
  enum class Mode { normal, fails, givesNothing };
  FakeAudioConverter(AudioFormat from, AudioFormat to, Mode mode, int holdBack, std::vector<int>* capacities,
                     std::mutex* lock)
      : from_(from), to_(to), mode_(mode), holdBack_(holdBack), capacities_(capacities), lock_(lock) {}

  // Like a filter with a delay: the last `holdBack` frames come out only at the end.
  int drain(qint16* out, int capacity) override {
    const int frames = std::min(capacity, static_cast<int>(held_.size()) / to_.channels);
    std::copy(held_.begin(), held_.begin() + frames * to_.channels, out);
    held_.erase(held_.begin(), held_.begin() + frames * to_.channels);
    return frames;
  }

  int convert(const AudioBuffer& input, qint16* out, int capacity) override {
    {
      std::lock_guard guard(*lock_);
      capacities_->push_back(capacity);
    }
    if (mode_ == Mode::fails) return -1;
    if (mode_ == Mode::givesNothing) return 0;
    const double step = from_.sampleRate / to_.sampleRate;
    const int stride = std::max(1, input.format.channels);
    int written = 0;
    qint16* const start = out;
    std::vector<qint16> fresh(static_cast<size_t>(capacity) * static_cast<size_t>(to_.channels));
    out = fresh.data();
    while (position_ < input.frames && written < capacity) {
      const int i = static_cast<int>(position_);
      float s = 0;
      if (auto f = input.floatSamples()) s = f[i * stride];
      else if (auto n = input.int16Samples()) s = n[i * stride] / 32768.0f;
      const qint16 value = static_cast<qint16>(std::lround(std::clamp(s, -1.0f, 32767.0f / 32768.0f) * 32768.0f));
      for (int c = 0; c < to_.channels; ++c) out[written * to_.channels + c] = value;
      ++written;
      position_ += step;
    }
    position_ -= input.frames;
    held_.insert(held_.end(), fresh.begin(), fresh.begin() + written * to_.channels);
    const int ready = std::min(capacity, std::max(0, static_cast<int>(held_.size()) / to_.channels - holdBack_));
    std::copy(held_.begin(), held_.begin() + ready * to_.channels, start);
    held_.erase(held_.begin(), held_.begin() + ready * to_.channels);
    return ready;
  }

 private:
  AudioFormat from_, to_;
  Mode mode_;
  int holdBack_;
  double position_ = 0;
  std::vector<qint16> held_;
  std::vector<int>* capacities_;
  std::mutex* lock_;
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

  // The microphone probe: answers `opens` (true while capture runs, as a real device does),
  // counts the calls and remembers the thread of the last one.
  std::atomic<bool> opens{true};
  std::atomic<int> probes{0};
  // While held, a probe waits before it answers, as a slow device does: the test decides what
  // happens meanwhile, then releases it.
  void holdProbes(bool hold) {
    {
      std::lock_guard guard(probeGate_);
      probesHeld_ = hold;
    }
    probeReleased_.notify_all();
  }
  bool canOpenInput() override {
    {
      std::unique_lock gate(probeGate_);
      probeReleased_.wait(gate, [this] { return !probesHeld_; });
    }
    std::lock_guard guard(lock_);
    ++probes;
    probeThread_ = std::this_thread::get_id();
    return opens || static_cast<bool>(handler_);
  }
  std::thread::id probeThread() {
    std::lock_guard guard(lock_);
    return probeThread_;
  }

  std::unique_ptr<AudioConverter> makeConverter(const AudioFormat& from, const AudioFormat& to) override {
    if (refusesConverters || to.sampleFormat != SampleFormat::int16) return nullptr;
    return std::make_unique<FakeAudioConverter>(from, to, converterMode, converterHoldBack, &capacities_, &lock_);
  }

  bool start(const AudioFormat& f, int framesPerBuffer, BufferHandler handler, QString* error) override {
    if (startFails) {
      if (error) *error = startFailure;
      return false;
    }
    std::lock_guard guard(lock_);
    ++starts;
    started_ = f;
    requestedFrames = framesPerBuffer;
    handler_ = std::move(handler);
    return true;
  }

  void stop() override {
    std::lock_guard guard(lock_);
    ++stops;
    handler_ = nullptr;
  }

  bool isCapturing() {
    std::lock_guard guard(lock_);
    return static_cast<bool>(handler_);
  }

  // Hands interleaved samples to the tap on a capture thread, in buffers of the requested
  // size (the last one shorter); returns when the thread is done. Nothing happens when no
  // capture runs. Returns the number of buffers delivered.
  int deliver(const std::vector<float>& interleaved) {
    BufferHandler handler;
    AudioFormat f;
    int perBuffer = 0;
    {
      std::lock_guard guard(lock_);
      handler = handler_;
      f = started_;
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
    std::lock_guard guard(lock_);
    return capacities_;
  }

  std::thread::id captureThread;

 private:
  std::mutex lock_;
  BufferHandler handler_;
  AudioFormat started_;
  std::vector<int> capacities_;
  std::thread::id probeThread_;
  std::mutex probeGate_;
  std::condition_variable probeReleased_;
  bool probesHeld_ = false;
};
