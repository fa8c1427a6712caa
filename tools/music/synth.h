// The sample generator: drums, noises and loop-aligned tones, made from a few numbers each
// and written as the signed 8-bit PCM the player mixes.
//
// A sample is made for the rate at which the tracker's middle note C-2 (period 428) plays it,
// 3579540 / 428 = 8363 Hz, unless the instrument names another rate. Tones repeat the
// stretch from their loop start to their end; every partial of a tone completes a whole
// number of cycles in that stretch, so the jump back to the loop start is seamless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/music/params.h"

namespace qor::music {

struct SampleData {
  std::vector<std::int8_t> bytes;
  std::size_t loop_start = 0;   // in bytes; meaningful only with a loop
  std::size_t loop_length = 0;  // in bytes; 0 = plays once
};

// Kinds: "kick" (a sine falling in pitch), "snare" (tone and noise), "noise" (filtered noise:
// hats, cymbals, risers) and "tone" (harmonic waves, chords, chorus voices, optional loop).
// Faults in the settings are reported through `params`; the result is then still a sample of
// the asked length.
SampleData Synthesise(const std::string& kind, Params& params);

inline constexpr double MiddleRate = 8363.0;

}  // namespace qor::music
