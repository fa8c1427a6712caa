// How the card's output becomes the host's sound (`--sound-output`, the page's control):
//
//   card    the card's own analog output: the DAC holding each sample for its period (a
//           zero-order hold) and the model's low-pass filter as the card reports it
//           (platform::AudioFormat::lowpass_hz), then a band-limited resampler to the
//           host's rate: the card as it sounded, its images above half its rate shaped
//           by the hold and the filter alone
//   clean   the band-limited resampler alone: flat to near half the card's rate, the
//           images above it taken away
//   linear  straight lines between the card's samples, the way of simple players: the
//           images stay 20 to 30 dB down (kept for comparison)
#pragma once

#include <optional>
#include <string_view>

namespace qor::frontend {

enum class SoundOutput { kCard, kClean, kLinear };

// The card as it sounded (README, "The sound").
inline constexpr SoundOutput kDefaultSoundOutput = SoundOutput::kCard;

std::optional<SoundOutput> ParseSoundOutput(std::string_view name);
const char* SoundOutputName(SoundOutput mode);

}  // namespace qor::frontend
