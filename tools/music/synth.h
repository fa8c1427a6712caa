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

// Settings of every kind: length (bytes), rate (Hz), gain (peak, 0..1; every sample is
// scaled to its peak), loop (bytes, tones only). Per kind:
// - kick: a sine gliding from `from` to `to` Hz with time constant `sweep`, rising over
//   `attack` and fading with `decay` (seconds), a noise `click` at the start and a tanh
//   `drive`; with a `noise` share, a wash of noise between `highpass` and `lowpass` fading
//   with `noisedecay` (a kick and a crash in one sample).
// - snare: a `tone` (Hz, `tonedecay`) mixed with band-passed noise (`noise` share,
//   `lowpass`, `highpass`, `decay`).
// - noise: noise through two low-passes moving from `lowpass` to `lowpass2` over the sample
//   and a `highpass`, with an `attack` and a `decay`.
// - tone: a `wave` (saw, square, pulse of `width`, triangle, sine) of `cycle` bytes a period,
//   built from its harmonics (at most `harmonics`) under a low-pass that moves from `cut0` to
//   `cut1` with time constant `cuttime`; the notes of `chord` (semitones); `voices` copies
//   each, spread by `detune` (whole cycles per loop with a loop, cents without) around the
//   first (offsets 0, +1, -1, +2), the others at `outer` times its strength; a `sub` sine
//   an octave down; `attack`, `decay` to `sustain`. The envelopes hold still from the
//   loop start on.
// Faults in the settings are reported through `params`; the result is then still a sample of
// the asked length.
SampleData Synthesise(const std::string& kind, Params& params);

inline constexpr double MiddleRate = 8363.0;

}  // namespace qor::music
