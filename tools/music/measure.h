// Figures for judging the music without listening to it: read from renders of the module
// through the intro's own player (`qor --render-module`, 8-bit WAV files) and from the
// score and the samples themselves.
//
//   level, stereo balance and spectral balance per song position;
//   how many channel-positions replay an earlier one note for note;
//   the pitch of every looping tone against the tracker's tuning (its voices in cents);
//   the length, start and closing pitch of every one-shot sample;
//   the widest vibrato swing per instrument.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/music/instruments.h"
#include "tools/music/score.h"

namespace qor::music {

struct Wav {
  int rate = 0;
  int channels = 0;
  std::vector<std::uint8_t> data;  // unsigned 8-bit, frames of `channels` bytes
};

// An 8-bit PCM WAV file; nullopt when it is not one.
std::optional<Wav> ReadWav(const std::filesystem::path& file);

// Shares of the energy in the bands below 150 Hz, 150..500, 500..2000, 2000..4000 and
// above 4000 Hz (Hann windows of 4096 samples, half overlapping).
std::vector<double> BandShares(const std::vector<double>& signal, int rate);
inline constexpr int BandCount = 5;

// The whole report, as text.
std::string MeasureReport(const Score& score, const InstrumentSet& instruments, const Wav& mono,
                          const Wav& stereo);

}  // namespace qor::music
