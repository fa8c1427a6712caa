// The shape of a recorded video: its picture size and frame rate, and how its sound is
// made from the card's.
#pragma once

#include "frontend/sound_output/sound_output.h"

namespace qor::frontend {

struct VideoSettings {
  static constexpr int kDefaultWidth = 1440, kDefaultHeight = 1080;  // 4:3
  int width = kDefaultWidth, height = kDefaultHeight;                // both even
  int fps = 0;  // 0: the machine's own 70.086 frames per second; otherwise 1 to 70
  SoundOutput sound_output = kDefaultSoundOutput;  // the sound track, at 48000 Hz
};

}  // namespace qor::frontend
