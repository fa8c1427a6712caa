#include "frontend/sound_output/host_converter.h"

#include "frontend/sound_output/band_limited_resampler.h"
#include "frontend/sound_output/linear_resampler.h"

namespace qor::frontend {

std::unique_ptr<SoundConverter> MakeHostConverter(SoundOutput mode, int out_rate) {
  switch (mode) {
    case SoundOutput::kCard:
      return std::make_unique<BandLimitedResampler>(true, out_rate);
    case SoundOutput::kClean:
      return std::make_unique<BandLimitedResampler>(false, out_rate);
    case SoundOutput::kLinear:
      break;
  }
  return std::make_unique<LinearResampler>(out_rate);
}

}  // namespace qor::frontend
