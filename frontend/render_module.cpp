#include "frontend/render_module.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "control/program.h"
#include "frontend/wav_header.h"
#include "platform/machine.h"

namespace qor::frontend {

namespace {

namespace fs = std::filesystem;

struct Options {
  fs::path file;
  fs::path out;
  std::uint16_t rate = 0;
  bool stereo = false;
  double seconds = 60;
  std::uint32_t base = 0;
};

constexpr const char* kUsage =
    "usage: qor --render-module FILE --rate HZ [--stereo] [--seconds N] [--base OFFSET] "
    "-o OUT.wav\n"
    "  --rate HZ      sampling rate, 4000..45000\n"
    "  --stereo       mix for a Sound Blaster Pro in stereo\n"
    "  --seconds N    length to render (default 60; the music never ends by itself)\n"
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
      if (!(o.seconds >= 0 && o.seconds <= 24 * 3600)) return std::nullopt;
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
  return o;
}

// A name DOS can open: up to 8 characters, optionally a dot and up to 3 more.
bool IsShortName(const std::string& name) {
  const auto dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto plain = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) {
      return c > ' ' && c < 0x7F && c != '.' && c != '/' && c != '\\' && c != ':' && c != '*' &&
             c != '?';
    });
  };
  return !stem.empty() && stem.size() <= 8 && ext.size() <= 3 && plain(stem) && plain(ext);
}

// 8-bit unsigned PCM, written as it comes; the sizes are filled in at the end.
class WavWriter {
 public:
  WavWriter(const fs::path& path, std::uint16_t channels, std::uint32_t rate)
      : f_(path, std::ios::binary), format_{static_cast<int>(rate), channels} {
    WriteWavHeader(f_, format_, 0);
  }
  bool ok() const { return f_.good(); }
  void Append(const std::vector<std::uint8_t>& bytes) {
    f_.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
    data_ += static_cast<std::uint32_t>(bytes.size());
  }
  bool Finish() {
    const std::uint32_t pad = data_ & 1;  // chunks are padded to an even length
    if (pad) f_.put(0);
    f_.seekp(0);
    WriteWavHeader(f_, format_, data_, pad);
    f_.close();
    return !f_.fail();
  }

 private:
  std::ofstream f_;
  platform::AudioFormat format_;
  std::uint32_t data_ = 0;
};

}  // namespace

int RenderModuleMain(const std::vector<std::string>& args) {
  const auto opts = Parse(args);
  if (!opts) {
    std::cerr << kUsage;
    return 2;
  }
  std::error_code ec;
  if (!fs::is_regular_file(opts->file, ec)) {
    std::cerr << "qor: cannot read " << opts->file << "\n";
    return 1;
  }

  // The emulated DOS opens 8.3 names in its current folder only; any other name is
  // served from a private folder under a short name.
  std::string dos_name = opts->file.filename().string();
  fs::path folder = opts->file.parent_path().empty() ? fs::path(".") : opts->file.parent_path();
  std::optional<fs::path> scratch;
  struct Cleanup {
    std::optional<fs::path>& dir;
    ~Cleanup() {
      std::error_code e;
      if (dir) fs::remove_all(*dir, e);
    }
  } cleanup{scratch};
  if (!IsShortName(dos_name)) {
    // A folder of this run's own: renders running side by side never share one.
    std::string name = (fs::temp_directory_path(ec) / "qor-render-XXXXXX").string();
    if (ec || ::mkdtemp(name.data()) == nullptr) {
      std::cerr << "qor: cannot create a folder for " << opts->file << "\n";
      return 1;
    }
    scratch = name;
    dos_name = "MODULE.MOD";
    fs::copy_file(opts->file, *scratch / dos_name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::cerr << "qor: cannot copy " << opts->file << ": " << ec.message() << "\n";
      return 1;
    }
    folder = *scratch;
  }

  platform::MachineConfig config;
  config.dos_dir = folder;
  platform::Machine machine(config);
  Program program(machine);
  auto& player = program.player;
  player.PlayerInit();
  player.ModuleBase = opts->base;
  program.probe.StereoFlag = opts->stereo ? 1 : 0;
  program.probe.DspPort = 0x220;  // a known base port: no probe

  std::uint8_t result = 0;
  try {
    result = player.LoadModule(dos_name, opts->rate);
  } catch (const platform::ProgramExit&) {
    std::cerr << "qor: not enough memory to load the module\n";
    return 1;
  }
  if (result != 0) {
    std::cerr << "qor: the module could not be loaded (result " << int{result} << ")\n";
    return 1;
  }

  const std::uint16_t channels = opts->stereo ? 2 : 1;
  WavWriter wav(opts->out, channels, opts->rate);
  if (!wav.ok()) {
    std::cerr << "qor: cannot write " << opts->out << "\n";
    return 1;
  }
  auto frames_left = static_cast<std::uint64_t>(opts->seconds * opts->rate + 0.5);
  const std::uint16_t per_call = static_cast<std::uint16_t>(player.MixLength / channels);
  std::vector<std::uint8_t> bytes;
  while (frames_left > 0) {
    const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(frames_left, per_call));
    // Always from the buffer's start, so the mixer never finds it full.
    player.OutPos = player.BufferOffset[0];
    player.OutEnd = static_cast<std::uint16_t>(player.OutPos + player.MixLength);
    player.BufferFull = 0;
    player.CallMixerHook(n);
    bytes.resize(static_cast<std::size_t>(player.OutPos - player.BufferOffset[0]));
    machine.mem().CopyOut(platform::FarPtr{player.OutSegment, player.BufferOffset[0]}, bytes);
    wav.Append(bytes);
    frames_left -= n;
  }
  player.UnloadModule();
  if (!wav.Finish()) {
    std::cerr << "qor: cannot write " << opts->out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace qor::frontend
