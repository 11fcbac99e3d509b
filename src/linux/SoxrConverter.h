#pragma once
// Sample-rate and channel conversion with libsoxr: channels are mixed down (or copied), the
// rate converted with soxr's filter state kept from one buffer to the next.
#include <memory>
#include <vector>

#include "core/platform/AudioInput.h"

struct soxr;

class SoxrConverter final : public AudioConverter {
 public:
  // None when the pair is not one it converts (a target that is not 16-bit integer, or a
  // channel change other than a mix-down to mono).
  static std::unique_ptr<SoxrConverter> make(const AudioFormat& from, const AudioFormat& to);
  ~SoxrConverter() override;

  int convert(const AudioBuffer& input, qint16* out, int capacity) override;
  int drain(qint16* out, int capacity) override;

 private:
  SoxrConverter(const AudioFormat& from, const AudioFormat& to, soxr* resampler);
  AudioFormat from_, to_;
  soxr* soxr_;
  std::vector<float> pending_;  // input the last call had no room for, in the target's channels
};
