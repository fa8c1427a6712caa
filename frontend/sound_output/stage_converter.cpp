#include "frontend/sound_output/stage_converter.h"

#include <algorithm>

namespace qor::frontend {

namespace {

// Levels of `channels` interleaved, as stereo samples.
void AppendStereo(const std::vector<float>& levels, int channels, std::vector<std::int16_t>& out) {
  const auto step = static_cast<std::size_t>(channels);
  const std::size_t frames = levels.size() / step, first = out.size();
  out.resize(first + 2 * frames);
  std::int16_t* o = out.data() + first;
  for (std::size_t i = 0; i < frames; ++i, o += 2) {
    o[0] = HostSample(levels[i * step]);
    o[1] = HostSample(levels[i * step + step - 1]);
  }
}

}  // namespace

void StageConverter::Convert(platform::AudioFormat format, std::span<const std::uint8_t> in,
                             std::vector<std::int16_t>& out) {
  if (format.rate <= 0 || format.channels < 1 || format.channels > 2) return;
  if (!format.SameSamples(format_)) {
    Finish(out);
    format_ = format;
  }
  staged_.clear();
  stage_.Process(format, in, staged_);
  AppendStereo(staged_, format_.channels, out);
}

void StageConverter::Finish(std::vector<std::int16_t>& out) {
  staged_.clear();
  stage_.Finish(staged_);
  AppendStereo(staged_, format_.channels, out);
}

}  // namespace qor::frontend
