// The card's 8-bit output at its own rate, turned into the sound device's 16-bit stereo
// at the device's rate by linear interpolation. The position is carried from chunk to
// chunk, so over any stretch the output holds exactly as much time as the input (SDL's
// own stream converter loses about half a per cent at the card's rates, which a clock
// that follows the device cannot have). The straight lines leave the images of the
// card's rate in the output: `--sound-output linear`, kept for comparison.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frontend/sound_output/sound_converter.h"
#include "platform/sinks.h"

namespace qor::frontend {

class LinearResampler : public SoundConverter {
 public:
  explicit LinearResampler(int out_rate) : out_rate_(out_rate) {}

  // Appends the output for `in` (unsigned 8-bit, interleaved when stereo) to `out`
  // (signed 16-bit, left and right). A new layout ends the sound before it (Finish) and
  // starts afresh.
  void Convert(platform::AudioFormat format, std::span<const std::uint8_t> in,
               std::vector<std::int16_t>& out) override;
  // From the next output sample's place to the end of the last input sample's period.
  platform::Time Held() const override;
  // The last input sample's period, on its level.
  void Finish(std::vector<std::int16_t>& out) override;

 private:
  int out_rate_;
  platform::AudioFormat format_{};
  bool primed_ = false;
  double frac_ = 0;  // where the next output sample lies between prev_ and the next input
  double prev_[2] = {0, 0};
};

}  // namespace qor::frontend
