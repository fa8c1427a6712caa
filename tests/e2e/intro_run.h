// One whole run of the intro as a user would make it: a fresh DOS folder holding the built
// !QOR.EXE (and, when asked, a configuration file or an obstacle in its place), qor's own
// command line and key script, and a record of what the user saw and heard: a few facts
// of every display frame, the pixels of chosen frames, the text screen at chosen times,
// the card's output, the final text screen, the exit code and the configuration file left
// behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sinks.h"

namespace qor::e2e {

// What one display frame showed, taken when the frame ended.
struct FrameFact {
  std::int64_t number = 0;
  std::uint8_t mode = 0;      // BIOS video mode in force
  std::uint16_t start = 0;    // CRTC start address
  std::uint16_t split = 0;    // CRTC line compare
  std::uint32_t light = 0;    // sum of all 768 DAC components
  std::uint32_t picture = 0;  // sum of DAC 64..237, the main picture's colours
};

// What stands under the configuration file's name before the run, where saving must fail.
enum class ConfigObstacle {
  kNone,
  kFolder,             // a folder named !QOR.CFG
  kLinkToProgram,      // a symbolic link to !QOR.EXE
  kDotsLinkToProgram,  // a symbolic link to sub/../!QOR.EXE
  kHardLinkToProgram,  // another name of !QOR.EXE
  kHardLinkOutside,    // another name of a file outside the folder
};

struct RunPlan {
  std::vector<std::string> args;                    // qor options and DOS parameters, besides --dir
  std::string keys;                                 // qor's key script
  double seconds = 60;                              // emulated time limit
  std::optional<std::vector<std::uint8_t>> config;  // !QOR.CFG placed before the run
  ConfigObstacle obstacle = ConfigObstacle::kNone;
  std::vector<std::int64_t> shots;  // display frames whose pixels are kept
  std::vector<double> texts;        // emulated seconds at which the text screen is read
};

struct Sound {
  platform::AudioFormat format;       // of the last chunk
  std::vector<std::uint8_t> samples;  // unsigned 8-bit, interleaved in stereo
  platform::Time first = -1;          // start of the first chunk
};

struct RunResult {
  int code = 0;
  std::string screen;  // the final text screen as qor prints it
  std::vector<FrameFact> frames;
  FrameFact end;  // the display as the program left it (number: the frame in progress)
  // The interrupt controller's mask and the timer's period at power-on and as the program
  // left them: DOS needs its keyboard and clock back.
  std::uint8_t pic_mask_start = 0;
  std::uint8_t pic_mask_end = 0;
  std::uint32_t timer_period_start = 0;
  std::uint32_t timer_period_end = 0;
  std::map<std::int64_t, std::vector<std::uint32_t>> pixels;
  std::vector<std::string> texts;  // one per RunPlan::texts, in order
  Sound sound;
  std::optional<std::vector<std::uint8_t>> config;  // !QOR.CFG after the run, if a file
  bool config_written = false;  // a placed !QOR.CFG was written to (even with the same bytes)
  bool program_intact = false;  // !QOR.EXE holds the built bytes after the run
  bool outside_intact = false;  // the file outside the folder (kHardLinkOutside) is unchanged
};

// The built program file; empty when the build tree does not hold one.
std::filesystem::path ProgramFile();

RunResult RunIntroPath(const RunPlan& plan);

// The sum of the components of the 64 standard text colours (EGA set: each of the three
// high-intensity bits gives 42 in half of the entries, each low one 21): what the DAC
// holds on a readable DOS text screen.
constexpr std::uint32_t kStandardTextLight = 32 * 3 * 42 + 32 * 3 * 21;

// The program left a readable text screen: text mode and the standard text colours.
inline bool LeftReadableText(const RunResult& r) {
  return r.end.mode == 3 && r.end.light == kStandardTextLight;
}

// The program gave the interrupt mask and the timer back as it found them.
inline bool LeftInterruptsAsFound(const RunResult& r) {
  return r.pic_mask_end == r.pic_mask_start && r.timer_period_end == r.timer_period_start;
}

// The first frame at or after `from` for which `pred` holds, or -1.
template <typename Pred>
std::int64_t FirstFrame(const RunResult& r, Pred pred, std::int64_t from = 0) {
  for (const FrameFact& f : r.frames)
    if (f.number >= from && pred(f)) return f.number;
  return -1;
}

// Frames from `from` on for which `pred` holds without a break.
template <typename Pred>
std::int64_t RunLength(const RunResult& r, std::int64_t from, Pred pred) {
  std::int64_t n = 0;
  for (const FrameFact& f : r.frames)
    if (f.number >= from) {
      if (!pred(f)) break;
      ++n;
    }
  return n;
}

// How much of the card's output between two times carries signal: the share of sample
// frames, per channel, that stand more than 2 steps off the 0x80 middle, and the share in
// which the two channels differ (0 in mono).
struct SoundActivity {
  double left = 0;
  double right = 0;
  double differ = 0;
};
SoundActivity ActivityBetween(const Sound& s, platform::Time from, platform::Time to);

// Time at which display frame n begins, and the first frame that begins at or after an
// emulated time in seconds.
platform::Time FrameTime(std::int64_t n);
std::int64_t FrameAt(double seconds);

std::uint64_t HashPixels(const std::vector<std::uint32_t>& rgb);

// The defaults as the setup writes them, with the given speed mode and rate index.
std::vector<std::uint8_t> ConfigBytes(std::uint8_t rate_index, std::uint8_t speed_mode,
                                      std::uint8_t output1_device = 0);

}  // namespace qor::e2e
