#include "frontend/sound_output/linear_resampler.h"

#include <cmath>

namespace qor::frontend {

void LinearResampler::Convert(platform::AudioFormat format, std::span<const std::uint8_t> in,
                              std::vector<std::int16_t>& out) {
  if (format.rate <= 0 || format.channels < 1) return;
  if (!format.SameSamples(format_)) {
    Finish(out);
    format_ = format;
    primed_ = false;
    frac_ = 0;
  }
  const auto channels = static_cast<std::size_t>(format.channels);
  const double step = format.ExactRate() / out_rate_;
  for (std::size_t i = 0; i + channels <= in.size(); i += channels) {
    double cur[2];
    cur[0] = (in[i] - 128) * 256.0;
    cur[1] = channels > 1 ? (in[i + 1] - 128) * 256.0 : cur[0];
    if (!primed_) {  // the first sample: output begins on it once the next one is known
      prev_[0] = cur[0];
      prev_[1] = cur[1];
      primed_ = true;
      continue;
    }
    for (; frac_ < 1.0; frac_ += step) {
      for (int c = 0; c < 2; ++c)
        out.push_back(static_cast<std::int16_t>(prev_[c] + (cur[c] - prev_[c]) * frac_));
    }
    frac_ -= 1.0;
    prev_[0] = cur[0];
    prev_[1] = cur[1];
  }
}

void LinearResampler::Finish(std::vector<std::int16_t>& out) {
  if (!primed_) return;
  const double step = format_.ExactRate() / out_rate_;
  for (; frac_ < 1.0; frac_ += step)
    for (double level : prev_) out.push_back(static_cast<std::int16_t>(level));
  primed_ = false;
  frac_ = 0;
}

platform::Time LinearResampler::Held() const {
  if (!primed_ || format_.rate <= 0) return 0;
  return static_cast<platform::Time>(
      std::llround((1.0 - frac_) * static_cast<double>(format_.FramePeriod())));
}

}  // namespace qor::frontend
