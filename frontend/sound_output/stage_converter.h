// The output stage alone, as 16-bit stereo at the stage's own rate (the card's rate, or
// the card's model's multiple of it), for a host that resamples by itself: the page,
// whose sound device is opened at that rate and whose browser resamples to the
// speakers' rate. Nothing is held back but the stage's own delay.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frontend/sound_output/output_stage.h"
#include "frontend/sound_output/sound_converter.h"

namespace qor::frontend {

class StageConverter : public SoundConverter {
 public:
  explicit StageConverter(bool card_model) : stage_(card_model) {}

  // The rate the output of chunks of `format` comes at.
  int RateFor(platform::AudioFormat format) const { return stage_.RateFor(format); }

  void Convert(platform::AudioFormat format, std::span<const std::uint8_t> in,
               std::vector<std::int16_t>& out) override;
  platform::Time Held() const override { return stage_.Held(); }
  void Finish(std::vector<std::int16_t>& out) override;

 private:
  OutputStage stage_;
  platform::AudioFormat format_{};
  std::vector<float> staged_;
};

}  // namespace qor::frontend
