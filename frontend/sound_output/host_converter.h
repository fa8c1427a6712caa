// The converter for each way of `--sound-output`, natively: the band-limited resampler
// (libsoxr) with or without the card's output stage, or the linear one.
#pragma once

#include <memory>

#include "frontend/sound_output/sound_converter.h"
#include "frontend/sound_output/sound_output.h"

namespace qor::frontend {

std::unique_ptr<SoundConverter> MakeHostConverter(SoundOutput mode, int out_rate);

}  // namespace qor::frontend
