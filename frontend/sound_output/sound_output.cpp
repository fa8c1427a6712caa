#include "frontend/sound_output/sound_output.h"

namespace qor::frontend {

std::optional<SoundOutput> ParseSoundOutput(std::string_view name) {
  for (SoundOutput mode : {SoundOutput::kCard, SoundOutput::kClean, SoundOutput::kLinear})
    if (name == SoundOutputName(mode)) return mode;
  return std::nullopt;
}

const char* SoundOutputName(SoundOutput mode) {
  switch (mode) {
    case SoundOutput::kCard:
      return "card";
    case SoundOutput::kClean:
      return "clean";
    case SoundOutput::kLinear:
      return "linear";
  }
  return "card";
}

}  // namespace qor::frontend
