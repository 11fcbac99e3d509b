#include "linux/SoxrConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

std::unique_ptr<SoxrConverter> SoxrConverter::make(const AudioFormat& from, const AudioFormat& to) {
  if (!from.isUsable() || !to.isUsable() || to.sampleFormat != SampleFormat::int16) return nullptr;
  if (from.sampleFormat == SampleFormat::other) return nullptr;
  if (to.channels != 1 && to.channels != from.channels) return nullptr;
  // Equal rates need no filter: samples pass through, only mixed and requantised.
  if (from.sampleRate == to.sampleRate) return std::unique_ptr<SoxrConverter>(new SoxrConverter(from, to, nullptr));
  soxr_error_t error = nullptr;
  // No dither: the recogniser hears the same samples from the same input every time.
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  // Minimum phase and small transform blocks: the filter gives out its first samples after
  // the first 10 ms buffer (linear phase with the default blocks held 40 ms back, a delay
  // the user hears as a late start), with the same passband.
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ | SOXR_MINIMUM_PHASE, 0);
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  runtime.log2_min_dft_size = 8;
  runtime.log2_large_dft_size = 9;
  soxr_t resampler =
      soxr_create(from.sampleRate, to.sampleRate, static_cast<unsigned>(to.channels), &error, &io, &quality, &runtime);
  if (error || !resampler) {
    if (resampler) soxr_delete(resampler);
    return nullptr;
  }
  return std::unique_ptr<SoxrConverter>(new SoxrConverter(from, to, resampler));
}

SoxrConverter::SoxrConverter(const AudioFormat& from, const AudioFormat& to, soxr* resampler)
    : from_(from), to_(to), soxr_(resampler) {}

SoxrConverter::~SoxrConverter() {
  if (soxr_) soxr_delete(soxr_);
}

int SoxrConverter::convert(const AudioBuffer& input, qint16* out, int capacity) {
  if (input.frames < 0 || capacity <= 0) return -1;
  if (input.format.channels != from_.channels || input.format.sampleFormat != from_.sampleFormat) return -1;
  const int inChannels = from_.channels, outChannels = to_.channels;
  // Mix to the target's channels as floats, after what an earlier call had no room for.
  const size_t held = pending_.size();
  pending_.resize(held + static_cast<size_t>(input.frames) * static_cast<size_t>(outChannels));
  float* mixed = pending_.data() + held;
  const float* floats = input.floatSamples();
  const qint16* ints = input.int16Samples();
  auto sample = [&](int frame, int channel) {
    const int i = frame * inChannels + channel;
    return floats ? floats[i] : static_cast<float>(ints[i]) / 32768.0f;
  };
  for (int f = 0; f < input.frames; ++f) {
    if (outChannels == inChannels) {
      for (int c = 0; c < inChannels; ++c) mixed[f * outChannels + c] = sample(f, c);
    } else {
      float sum = 0;
      for (int c = 0; c < inChannels; ++c) sum += sample(f, c);
      mixed[f] = sum / static_cast<float>(inChannels);
    }
  }
  const size_t inFrames = pending_.size() / static_cast<size_t>(outChannels);
  if (!soxr_) {
    const size_t frames = std::min(inFrames, static_cast<size_t>(capacity));
    const size_t count = frames * static_cast<size_t>(outChannels);
    // 16-bit input comes out exactly as it went in: n / 32768 * 32768 is exact in floats.
    for (size_t i = 0; i < count; ++i)
      out[i] = static_cast<qint16>(std::lround(std::clamp(pending_[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<int>(frames);
  }
  size_t used = 0, produced = 0;
  if (soxr_process(soxr_, pending_.data(), inFrames, &used, out, static_cast<size_t>(capacity), &produced)) return -1;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used * outChannels));
  return static_cast<int>(produced);
}

int SoxrConverter::drain(qint16* out, int capacity) {
  if (capacity <= 0) return 0;
  const int outChannels = to_.channels;
  const size_t heldFrames = pending_.size() / static_cast<size_t>(outChannels);
  if (!soxr_) {
    const size_t frames = std::min(heldFrames, static_cast<size_t>(capacity));
    const size_t count = frames * static_cast<size_t>(outChannels);
    for (size_t i = 0; i < count; ++i)
      out[i] = static_cast<qint16>(std::lround(std::clamp(pending_[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<int>(frames);
  }
  size_t produced = 0;
  if (heldFrames > 0) {
    size_t used = 0;
    if (soxr_process(soxr_, pending_.data(), heldFrames, &used, out, static_cast<size_t>(capacity), &produced))
      return -1;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used * outChannels));
    if (produced > 0) return static_cast<int>(produced);
  }
  // No input: soxr takes it as the end of the stream and gives out what its filter holds.
  if (soxr_process(soxr_, nullptr, 0, nullptr, out, static_cast<size_t>(capacity), &produced)) return -1;
  return static_cast<int>(produced);
}
