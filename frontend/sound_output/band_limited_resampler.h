// The card's output to the host's rate through a band-limited resampler: the output
// stage (output_stage.h: the card's hold and filter, or the samples alone), then the SoX
// resampler (libsoxr) from the stage's rate to the host's. Its filter is flat to 91 % of
// the lower rate's half (0.01 dB down at 10 kHz from 21739 Hz), and takes away more than
// 100 dB of what lies above that half: upward, the images of the card's rate; downward
// from the model's rate, what lies above the host's band.
//
// libsoxr keeps time exactly: after any input its output holds the input's time less
// soxr_delay() output samples, which it holds back (its filter's delay and a block in the
// making, 4 to 20 ms here) and which Held() tells. A new layout drains the old resampler
// before the new one starts, so no time is lost there either.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frontend/sound_output/output_stage.h"
#include "frontend/sound_output/sound_converter.h"

struct soxr;

namespace qor::frontend {

class BandLimitedResampler : public SoundConverter {
 public:
  // `card_model`: through the card's hold and filter (`card`), or the samples alone
  // (`clean`).
  BandLimitedResampler(bool card_model, int out_rate);
  ~BandLimitedResampler() override;
  BandLimitedResampler(const BandLimitedResampler&) = delete;
  BandLimitedResampler& operator=(const BandLimitedResampler&) = delete;

  void Convert(platform::AudioFormat format, std::span<const std::uint8_t> in,
               std::vector<std::int16_t>& out) override;
  platform::Time Held() const override;
  void Finish(std::vector<std::int16_t>& out) override;

 private:
  void Start(platform::AudioFormat format, std::vector<std::int16_t>& out);
  // Runs the staged levels through the resampler (none: its end) into `out`.
  void Resample(const float* levels, std::size_t frames, std::vector<std::int16_t>& out);

  OutputStage stage_;
  int out_rate_;
  platform::AudioFormat format_{};
  int channels_ = 1;
  soxr* soxr_ = nullptr;
  std::vector<float> staged_, resampled_;
};

}  // namespace qor::frontend
