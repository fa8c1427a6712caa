// The command line of `qor`: machine settings, DOS parameters for the program, the
// headless run with its key script and time limit, and the recordings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/realtime/exit_codes.h"
#include "frontend/realtime/key_script.h"
#include "frontend/record/video_settings.h"
#include "frontend/sound_output/sound_output.h"
#include "platform/config.h"

namespace qor::frontend {

struct Options {
  platform::MachineConfig machine;
  bool dir_given = false;  // --dir; otherwise the folder that holds `qor`
  bool headless = false;
  std::string keys_text;
  std::vector<KeyEvent> keys;
  std::optional<double> seconds;
  bool quiet = false;  // --quiet: no status line on a terminal
  // Recordings.
  std::filesystem::path record_dir;
  int every = 1;
  std::vector<std::pair<std::int64_t, std::filesystem::path>> shots;
  std::filesystem::path video;
  VideoSettings video_settings;  // --video-size, --video-fps
  std::filesystem::path wav;
  // --sound-output: the window's sound and the video's (video_settings.sound_output).
  SoundOutput sound_output = kDefaultSoundOutput;
  // The window (ignored with --headless).
  int scale = 0;  // 0: fit the window smoothly
  bool integer_scale = false;
  bool fullscreen = false;
  bool mute = false;
  bool exit_at_end = false;  // --exit: close as soon as the program ends
  // --window-shot: frames saved as the window shows them, as F12 saves them.
  std::vector<std::pair<std::int64_t, std::filesystem::path>> window_shots;
  bool pacing_stats = false;  // --pacing-stats: the window's timing figures at the end
  bool cpu_stats = false;     // --cpu-stats: the processor's share per stage at the end
  // Modes that do not run the machine.
  bool help = false;
  bool version = false;
  bool render_module = false;
  std::vector<std::string> render_module_args;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good
};

// args: the command line without the program name.
ParsedOptions ParseCommandLine(const std::vector<std::string>& args);

std::string HelpText();
std::string VersionText();

}  // namespace qor::frontend
