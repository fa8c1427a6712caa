#include "frontend/render_module.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "control/program.h"
#include "frontend/host/host_interrupts.h"
#include "frontend/progress_line.h"
#include "frontend/realtime/exit_codes.h"
#include "frontend/record/wav_file.h"
#include "frontend/sound_output/host_converter.h"
#include "platform/blaster.h"
#include "platform/host_file.h"
#include "platform/host_output.h"
#include "platform/machine.h"
#include "player/song_end.h"

namespace qor::frontend {

namespace {

namespace fs = std::filesystem;

struct Options {
  fs::path file;
  fs::path out;
  std::uint16_t rate = 0;
  bool stereo = false;
  std::optional<double> seconds;  // a fixed length instead of whole passes of the song
  int loops = 1;
  std::optional<SoundOutput> sound_output;  // none: the mixer's bytes
  int output_rate = 48000;
  bool output_rate_given = false;
  std::uint32_t base = 0;
  bool quiet = false;
};

// A song that never comes round (the player wraps it past position 128 at the latest,
// but very slow rows can make one pass last hours) is rendered this long.
constexpr double kLongestSong = 3600;

constexpr const char* kUsage =
    "usage: qor --render-module FILE --rate HZ [--stereo] [--loops N | --seconds N]\n"
    "           [--base OFFSET] -o OUT.wav\n"
    "  --rate HZ      sampling rate, 4000..45000\n"
    "  --stereo       mix for a Sound Blaster Pro in stereo\n"
    "  --loops N      play the song N times through (default 1): a pass ends where the\n"
    "                 order leads back to a row already played\n"
    "  --seconds N    render N seconds instead, however the song runs\n"
    "  --base OFFSET  byte offset of the module inside FILE (decimal or 0x hex)\n"
    "  --sound-output MODE\n"
    "                 write the sound as qor plays it, 16-bit stereo, instead of the\n"
    "                 mixer's bytes: through the card's output stage (card: a Pro with\n"
    "                 its filter off in stereo, as the player sets it, else a 2.0-class\n"
    "                 card) and a band-limited resampler, the resampler alone (clean),\n"
    "                 or straight lines (linear)\n"
    "  --output-rate HZ  the rate of that sound: 48000 (default) or 44100\n"
    "  --quiet        no status line on a terminal\n";

std::optional<unsigned long long> ParseNumber(const std::string& s) {
  try {
    std::size_t used = 0;
    const auto v = std::stoull(s, &used, 0);
    if (used != s.size()) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Options> Parse(const std::vector<std::string>& args) {
  Options o;
  bool loops_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--stereo") {
      o.stereo = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--rate") {
      auto v = value();
      auto n = v ? ParseNumber(*v) : std::nullopt;
      if (!n || *n < 4000 || *n > 45000) return std::nullopt;
      o.rate = static_cast<std::uint16_t>(*n);
    } else if (a == "--seconds") {
      auto v = value();
      if (!v) return std::nullopt;
      try {
        o.seconds = std::stod(*v);
      } catch (...) {
        return std::nullopt;
      }
      if (!(*o.seconds >= 0 && *o.seconds <= 24 * 3600)) return std::nullopt;
    } else if (a == "--loops") {
      auto v = value();
      auto n = v ? ParseNumber(*v) : std::nullopt;
      if (!n || *n < 1 || *n > 1000) return std::nullopt;
      o.loops = static_cast<int>(*n);
      loops_given = true;
    } else if (a == "--base") {
      auto v = value();
      auto n = v ? ParseNumber(*v) : std::nullopt;
      if (!n || *n > 0x7FFFFFFF) return std::nullopt;
      o.base = static_cast<std::uint32_t>(*n);
    } else if (a == "--sound-output") {
      auto v = value();
      o.sound_output = v ? ParseSoundOutput(*v) : std::nullopt;
      if (!o.sound_output) return std::nullopt;
    } else if (a == "--output-rate") {
      auto v = value();
      auto n = v ? ParseNumber(*v) : std::nullopt;
      if (!n || (*n != 44100 && *n != 48000)) return std::nullopt;
      o.output_rate = static_cast<int>(*n);
      o.output_rate_given = true;
    } else if (a == "-o") {
      auto v = value();
      if (!v) return std::nullopt;
      o.out = *v;
    } else if (!a.empty() && a[0] != '-' && o.file.empty()) {
      o.file = a;
    } else {
      return std::nullopt;
    }
  }
  if (o.file.empty() || o.out.empty() || o.rate == 0) return std::nullopt;
  if (loops_given && o.seconds) return std::nullopt;  // one length or the other
  if (o.output_rate_given && !o.sound_output) return std::nullopt;
  return o;
}

// The emulated DOS serves the files of one folder under 8.3 names, found without regard
// to case. A host file of any name is played exactly by serving a copy of it alone, under
// a name of DOS, from a folder of this run's own (renders side by side never share one).
constexpr const char* kModuleDosName = "MODULE.MOD";

class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    std::string name = (fs::temp_directory_path(ec) / "qor-render-XXXXXX").string();
    if (!ec && ::mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }  // empty when it could not be made

 private:
  fs::path path_;
};

// What is wrong with the module at `base` of the host file `bytes` for the player, or
// empty: it must be there, and whole, as the loader reads it (the header, every pattern
// the order table names and every sample the header announces).
std::string ModuleFault(const std::vector<std::uint8_t>& bytes, std::uint32_t base,
                        const fs::path& file) {
  const std::uint64_t size = bytes.size();
  if (size == 0) return file.string() + " is empty: it holds no module";
  if (base >= size) {
    return "--base " + std::to_string(base) + " lies past the end of " + file.string() + " (" +
           std::to_string(size) + " bytes)";
  }
  auto at = [&](std::uint64_t i) -> std::uint8_t { return base + i < size ? bytes[base + i] : 0; };
  const bool long_layout =
      (at(1080) == 'M' && at(1081) == '.') || (at(1080) == 'F' && at(1081) == 'L');
  const unsigned instruments = long_layout ? 31 : 15;
  const std::uint64_t orders = long_layout ? 952 : 472;
  const std::uint64_t patterns_at = long_layout ? 1084 : 600;
  unsigned highest = 0;
  for (unsigned k = 0; k < 128; ++k) highest = std::max<unsigned>(highest, at(orders + k));
  std::uint64_t need = patterns_at + (highest + 1ull) * 1024;
  for (unsigned i = 0; i < instruments; ++i) {
    const std::uint64_t words = (std::uint64_t{at(20 + 30 * i + 22)} << 8) | at(20 + 30 * i + 23);
    if (words > 2) need += 2 * words;
  }
  const std::uint64_t have = size - base;
  if (have >= need) return {};
  return "the module in " + file.string() + " is cut short: it needs " + std::to_string(need) +
         " bytes from offset " + std::to_string(base) + ", the file holds " + std::to_string(have);
}

}  // namespace

int RenderModuleMain(const std::vector<std::string>& args) {
  return RenderModuleMain(args, kWavMaxDataBytes);
}

int RenderModuleMain(const std::vector<std::string>& args, std::uint64_t max_data_bytes) {
  const auto opts = Parse(args);
  if (!opts) {
    std::cerr << kUsage;
    return 2;
  }
  std::error_code same_error;  // (false, with an error, when OUT does not exist yet)
  if (fs::equivalent(opts->file, opts->out, same_error)) {
    std::cerr << "qor: -o " << opts->out.string() << " is the module file itself; name another "
              << "file\n";
    return 1;
  }
  const platform::HostFileResult in =
      platform::OpenHostFile(opts->file, platform::HostFileMode::kRead, true);
  if (!in.file) {
    std::cerr << "qor: cannot read " << opts->file << "\n";
    return 1;
  }
  std::vector<std::uint8_t> module;
  std::vector<std::uint8_t> chunk(1 << 16);
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), in.file)) > 0;)
    module.insert(module.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  const bool read_all = !std::ferror(in.file);
  std::fclose(in.file);
  if (!read_all) {
    std::cerr << "qor: cannot read " << opts->file << "\n";
    return 1;
  }
  if (const std::string fault = ModuleFault(module, opts->base, opts->file); !fault.empty()) {
    std::cerr << "qor: " << fault << "\n";
    return 1;
  }
  ScratchFolder folder;
  if (folder.path().empty()) {
    std::cerr << "qor: cannot create a folder for " << opts->file << "\n";
    return 1;
  }
  if (const std::string why = platform::WriteHostFile(folder.path() / kModuleDosName, module);
      !why.empty()) {
    std::cerr << "qor: " << why << "\n";
    return 1;
  }

  platform::MachineConfig config;
  config.dos_dir = folder.path();
  platform::Machine machine(config);
  Program program(machine);
  auto& player = program.player;
  player.PlayerInit();
  player.ModuleBase = opts->base;
  program.probe.StereoFlag = opts->stereo ? 1 : 0;
  program.probe.DspPort = 0x220;  // a known base port: no probe

  std::uint8_t result = 0;
  try {
    result = player.LoadModule(kModuleDosName, opts->rate);
  } catch (const platform::ProgramExit&) {
    std::cerr << "qor: not enough memory to load the module\n";
    return 1;
  }
  if (result != 0) {
    std::cerr << "qor: the module could not be loaded (result " << int{result} << ")\n";
    return 1;
  }

  const std::uint16_t channels = opts->stereo ? 2 : 1;
  StopSignalsHeld held;  // Ctrl+C, SIGTERM and SIGHUP end the render with a whole file
  HostInterrupts host_stop;
  // The mixer's bytes as they are, or as the host's sound: 16-bit stereo at the output's
  // rate, from the card that plays the mix (a Pro in stereo, with the filter off as the
  // player's output set-up leaves it; a 2.0-class card in mono).
  std::unique_ptr<SoundConverter> converter;
  platform::AudioFormat card{opts->rate, channels};
  if (opts->sound_output) {
    converter = MakeHostConverter(*opts->sound_output, opts->output_rate);
    card.lowpass_hz = platform::Blaster::OutputLowpassHz(
        opts->stereo ? platform::BlasterModel::kPro : platform::BlasterModel::kSb2, opts->rate,
        opts->stereo);
  }
  std::optional<WavFile> wav;
  try {
    if (converter) {
      wav.emplace(opts->out, platform::AudioFormat{opts->output_rate, 2}, max_data_bytes, 16);
    } else {
      wav.emplace(opts->out, platform::AudioFormat{opts->rate, channels}, max_data_bytes);
    }
  } catch (const std::runtime_error& e) {
    std::cerr << "qor: " << e.what() << "\n";
    return 1;
  }
  // The WAV format counts its sizes in 32 bits: the render stops at its limit.
  // (in the mixer's frames, from the output's frames)
  std::uint64_t most = std::min(max_data_bytes, kWavMaxDataBytes) / wav->FrameBytes();
  if (converter) {
    const auto out_rate = static_cast<std::uint64_t>(opts->output_rate);
    most = (most * opts->rate + out_rate - 1) / out_rate;  // the file cuts what is more
  }
  const bool whole_song = !opts->seconds;
  auto frames_left =
      static_cast<std::uint64_t>((whole_song ? kLongestSong : *opts->seconds) * opts->rate + 0.5);
  auto outgrown = [&](const std::string& what, bool one) {
    char note[300];
    std::snprintf(note, sizeof note,
                  "qor: %s at %u Hz%s outgrow%s the WAV format's 4 GiB; %s holds the first "
                  "%.2f s\n",
                  what.c_str(), unsigned{opts->rate}, opts->stereo ? " stereo" : "", one ? "s" : "",
                  opts->out.string().c_str(), static_cast<double>(most) / opts->rate);
    std::cerr << note;
  };
  const bool too_long = frames_left > most;
  if (too_long) {
    if (!whole_song) {
      char seconds[40];
      std::snprintf(seconds, sizeof seconds, "%g s", *opts->seconds);
      outgrown(seconds, false);
    }
    frames_left = most;
  }
  const std::uint16_t per_call = static_cast<std::uint16_t>(player.MixLength / channels);
  // The status line on a terminal: seconds rendered of the whole, and the WAV's size.
  std::optional<ProgressLine> line;
  if (StatusLineWanted(opts->quiet)) line.emplace(std::cerr, STDERR_FILENO);
  ProgressPace pace(ProgressPace::Clock::now());
  const std::uint64_t frames_total = frames_left;
  auto facts = [&] {
    ProgressFacts f;
    f.done_word = "rendered";
    f.done = static_cast<double>(frames_total - frames_left) / opts->rate;
    if (!whole_song) f.total = static_cast<double>(frames_total) / opts->rate;
    f.written = "WAV " + BytesText(wav->BytesOnDisk());
    return f;
  };
  std::vector<std::uint8_t> bytes;
  std::vector<std::int16_t> sound;
  auto write_sound = [&] {
    wav->Append(std::span(reinterpret_cast<const std::uint8_t*>(sound.data()),
                          sound.size() * sizeof(std::int16_t)));
    sound.clear();
  };
  bool stopped = false;
  SongEndWatch watch;
  int passes = 0;
  bool came_round = false;
  for (std::uint64_t calls = 0; frames_left > 0; ++calls) {
    if (line && pace.Due(ProgressPace::Clock::now())) {
      ProgressFacts f = facts();
      f.speed = pace.Take(ProgressPace::Clock::now(), f.done);
      line->Show(StatusText(f));
    }
    // A stop request is looked at every 64 mixer calls (a few milliseconds of work).
    if (calls % 64 == 0 && host_stop.TakeRequest()) {
      stopped = true;
      break;
    }
    auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(frames_left, per_call));
    // For whole passes the mixer stops at every tick, so that the watch sees each row tick
    // coming; the samples up to a tick belong to the row before it.
    bool again = false;
    if (whole_song) {
      n = std::min(n, player.TickSamplesLeft);
      if (n == player.TickSamplesLeft && SongEndWatch::NextTickReadsRow(player))
        again = watch.ReadsRowAgain(player);
    }
    // Always from the buffer's start, so the mixer never finds it full.
    player.OutPos = player.BufferOffset[0];
    player.OutEnd = static_cast<std::uint16_t>(player.OutPos + player.MixLength);
    player.BufferFull = 0;
    player.CallMixerHook(n);
    bytes.resize(static_cast<std::size_t>(player.OutPos - player.BufferOffset[0]));
    machine.mem().CopyOut(platform::FarPtr{player.OutSegment, player.BufferOffset[0]}, bytes);
    if (converter) {
      converter->Convert(card, bytes, sound);
      write_sound();
    } else {
      wav->Append(bytes);
    }
    frames_left -= n;
    if (again) {
      if (++passes == opts->loops) {
        came_round = true;
        break;
      }
      watch.StartPass();
    }
  }
  if (whole_song && !came_round && !stopped) {
    if (too_long) {
      if (opts->loops == 1)
        outgrown("the song", true);
      else
        outgrown(std::to_string(opts->loops) + " passes of the song", false);
    } else {
      std::cerr << "qor: the song did not come round within " << kLongestSong << " s; "
                << opts->out.string() << " holds its first " << kLongestSong
                << " s (--seconds renders longer)\n";
    }
  }
  if (converter) {
    converter->Finish(sound);
    write_sound();
  }
  player.UnloadModule();
  const std::string why = wav->Finish();
  if (line) line->End(SummaryText(facts(), pace.Elapsed(ProgressPace::Clock::now())));
  if (!why.empty()) {
    std::cerr << "qor: " << why << "\n";
    return 1;
  }
  if (stopped) {
    char note[64];
    std::snprintf(note, sizeof note, "%.2f s",
                  static_cast<double>(wav->Frames()) / wav->format().rate);
    std::cerr << "qor: stopped; " << opts->out.string() << " holds the first " << note << "\n";
    return kExitStopped;
  }
  return 0;
}

}  // namespace qor::frontend
