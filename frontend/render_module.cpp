#include "frontend/render_module.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

#include "control/program.h"
#include "frontend/wav_header.h"
#include "platform/host_file.h"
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
  std::uint32_t base = 0;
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
    "  --base OFFSET  byte offset of the module inside FILE (decimal or 0x hex)\n";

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

// Opened so that a FIFO or a device cannot hold the process in open(), and refused.
bool CopyHostFile(const fs::path& from, const fs::path& to) {
  const platform::HostFileResult in =
      platform::OpenHostFile(from, platform::HostFileMode::kRead, true);
  if (!in.file) return false;
  std::ofstream out(to, std::ios::binary);
  std::vector<char> chunk(1 << 16);
  std::size_t n = 0;
  while (out && (n = std::fread(chunk.data(), 1, chunk.size(), in.file)) > 0)
    out.write(chunk.data(), static_cast<std::streamsize>(n));
  const bool read_all = !std::ferror(in.file);
  std::fclose(in.file);
  return read_all && out.flush();
}

// 8-bit unsigned PCM, written as it comes, never more than `max_data_bytes` (at most the
// format's limit); the sizes are filled in at the end.
class WavWriter {
 public:
  WavWriter(const fs::path& path, std::uint16_t channels, std::uint32_t rate,
            std::uint64_t max_data_bytes)
      : f_(path, std::ios::binary),
        format_{static_cast<int>(rate), channels},
        max_(std::min(max_data_bytes, kWavMaxDataBytes)) {
    WriteWavHeader(f_, format_, 0);
  }
  bool ok() const { return f_.good(); }
  void Append(const std::vector<std::uint8_t>& bytes) {
    const std::uint64_t n = std::min<std::uint64_t>(bytes.size(), max_ - data_);
    f_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(n));
    data_ += n;
  }
  bool Finish() {
    const auto pad = static_cast<std::uint32_t>(data_ & 1);  // chunks are padded to an even length
    if (pad) f_.put(0);
    f_.seekp(0);
    WriteWavHeader(f_, format_, static_cast<std::uint32_t>(data_), pad);
    f_.close();
    return !f_.fail();
  }

 private:
  std::ofstream f_;
  platform::AudioFormat format_;
  std::uint64_t max_;
  std::uint64_t data_ = 0;
};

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
  ScratchFolder folder;
  if (folder.path().empty()) {
    std::cerr << "qor: cannot create a folder for " << opts->file << "\n";
    return 1;
  }
  if (!CopyHostFile(opts->file, folder.path() / kModuleDosName)) {
    std::cerr << "qor: cannot read " << opts->file << "\n";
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
  WavWriter wav(opts->out, channels, opts->rate, max_data_bytes);
  if (!wav.ok()) {
    std::cerr << "qor: cannot write " << opts->out << "\n";
    return 1;
  }
  // The WAV format counts its sizes in 32 bits: the render stops at its limit.
  const std::uint64_t most = std::min(max_data_bytes, kWavMaxDataBytes) / channels;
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
  std::vector<std::uint8_t> bytes;
  SongEndWatch watch;
  int passes = 0;
  bool came_round = false;
  while (frames_left > 0) {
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
    wav.Append(bytes);
    frames_left -= n;
    if (again) {
      if (++passes == opts->loops) {
        came_round = true;
        break;
      }
      watch.StartPass();
    }
  }
  if (whole_song && !came_round) {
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
  player.UnloadModule();
  if (!wav.Finish()) {
    std::cerr << "qor: cannot write " << opts->out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace qor::frontend
