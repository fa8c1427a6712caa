// The whole show, headless, on a chosen machine at a chosen sampling rate, and what
// became of it: whether it kept pace, fell behind or was ended by the watchdog, how busy
// the processor was in the busiest frame of the main part, and how long the card stood
// idle between blocks. The run takes the stored configuration, lets the main part's run
// loop go on for 600 frames, then holds Space, so the fade-outs and the ending run too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/config.h"
#include "platform/time.h"

namespace qor::machines {

struct ShowSetting {
  platform::CpuClass cpu = platform::CpuClass::k80386;
  int mhz = 33;
  bool ems = false;
  std::string card = "pro:220:7";
  std::uint8_t rate_index = 0;
  std::uint8_t speed_mode = 0;  // 0 Normal, 1 Water
};

enum class Verdict {
  kInTime,    // every frame of the main part had time to spare
  kBehind,    // it ran to its end, but frames of the main part had none (the picture
              // slows down, the music has gaps)
  kWatchdog,  // the watchdog ended it
  kFailed,    // it did not get to the main part, or ran out of time
};

struct ShowOutcome {
  Verdict verdict = Verdict::kFailed;
  int code = 0;
  std::string watchdog_stage;
  std::int64_t watchdog_frame = -1;
  std::int64_t behind_frames = 0;  // main-part frames in which the program never waited
  double worst = 0;                // the busiest main-part frame's processor share
  std::string worst_stage;
  std::int64_t worst_frame = -1;
  std::int64_t gaps = 0;  // idle stretches of the card between blocks
  platform::Time longest_gap = 0;
  std::int64_t fade_out_frames = 0;
  bool ended = false;  // the ending ran (the closing page)
};

// The stages of the main part, as the program names them.
bool IsMainPartStage(const std::string& stage);

ShowOutcome RunShow(const std::filesystem::path& program_file, const ShowSetting& s);

// "plays through", "falls behind", "watchdog in the fade-in (frame 3012)".
std::string Describe(const ShowOutcome& o);

}  // namespace qor::machines
