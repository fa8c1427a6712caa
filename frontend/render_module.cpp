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
#include "frontend/record/wav_header.h"
#include "frontend/sound_output/host_converter.h"
#include "platform/blaster.h"
#include "platform/host_file.h"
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
  std::optional<SoundOutput> sound_output;  // none: the mixer's bytes
  int output_rate = 48000;
  bool output_rate_given = false;
};

constexpr const char* kUsage =
    "usage: qor --render-module FILE --rate HZ [--stereo] [--seconds N] [--base OFFSET]\n"
    "           [--sound-output card|clean|linear [--output-rate 44100|48000]] -o OUT.wav\n"
    "  --rate HZ      sampling rate, 4000..45000\n"
    "  --stereo       mix for a Sound Blaster Pro in stereo\n"
    "  --seconds N    length to render (default 60; the music never ends by itself)\n"
    "  --base OFFSET  byte offset of the module inside FILE (decimal or 0x hex)\n"
    "  --sound-output MODE\n"
    "                 write the sound as qor plays it, 16-bit stereo, instead of the\n"
    "                 mixer's bytes: through the card's output stage (card: a Pro with\n"
    "                 its filter off in stereo, as the player sets it, else a 2.0-class\n"
    "                 card) and a band-limited resampler, the resampler alone (clean),\n"
    "                 or straight lines (linear)\n"
    "  --output-rate HZ  the rate of that sound: 48000 (default) or 44100\n";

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

// PCM (8-bit unsigned, or 16-bit signed little-endian), written as it comes, never more
// than `max_data_bytes` (at most the format's limit) and whole frames only; the sizes are
// filled in at the end.
class WavWriter {
 public:
  WavWriter(const fs::path& path, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
            std::uint64_t max_data_bytes)
      : f_(path, std::ios::binary),
        format_{static_cast<int>(rate), channels},
        bits_(bits),
        max_(std::min(max_data_bytes, kWavMaxDataBytes) / FrameBytes() * FrameBytes()) {
    WriteWavHeader(f_, format_, 0, 0, bits_);
  }
  bool ok() const { return f_.good(); }
  std::uint64_t FrameBytes() const {
    return static_cast<std::uint64_t>(format_.channels) * bits_ / 8;
  }
  void Append(const void* bytes, std::size_t size) {
    const std::uint64_t n = std::min<std::uint64_t>(size, max_ - data_);
    f_.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    data_ += n;
  }
  bool Finish() {
    const auto pad = static_cast<std::uint32_t>(data_ & 1);  // chunks are padded to an even length
    if (pad) f_.put(0);
    f_.seekp(0);
    WriteWavHeader(f_, format_, static_cast<std::uint32_t>(data_), pad, bits_);
    f_.close();
    return !f_.fail();
  }

 private:
  std::ofstream f_;
  platform::AudioFormat format_;
  std::uint16_t bits_;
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
  WavWriter wav(opts->out, converter ? 2 : channels,
                converter ? static_cast<std::uint32_t>(opts->output_rate) : opts->rate,
                converter ? 16 : 8, max_data_bytes);
  if (!wav.ok()) {
    std::cerr << "qor: cannot write " << opts->out << "\n";
    return 1;
  }
  auto frames_left = static_cast<std::uint64_t>(opts->seconds * opts->rate + 0.5);
  // The WAV format counts its sizes in 32 bits: the render stops at its limit (in the
  // mixer's frames, from the output's frames).
  std::uint64_t most = std::min(max_data_bytes, kWavMaxDataBytes) / wav.FrameBytes();
  if (converter) {
    const auto out_rate = static_cast<std::uint64_t>(opts->output_rate);
    most = (most * opts->rate + out_rate - 1) / out_rate;  // the writer cuts what is more
  }
  if (frames_left > most) {
    char note[300];
    std::snprintf(note, sizeof note,
                  "qor: %g s at %u Hz%s outgrow the WAV format's 4 GiB; %s holds the first "
                  "%.2f s\n",
                  opts->seconds, unsigned{opts->rate}, opts->stereo ? " stereo" : "",
                  opts->out.string().c_str(), static_cast<double>(most) / opts->rate);
    std::cerr << note;
    frames_left = most;
  }
  const std::uint16_t per_call = static_cast<std::uint16_t>(player.MixLength / channels);
  std::vector<std::uint8_t> bytes;
  std::vector<std::int16_t> sound;
  auto write_sound = [&] {
    wav.Append(sound.data(), sound.size() * sizeof(std::int16_t));
    sound.clear();
  };
  while (frames_left > 0) {
    const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(frames_left, per_call));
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
      wav.Append(bytes.data(), bytes.size());
    }
    frames_left -= n;
  }
  if (converter) {
    converter->Finish(sound);
    write_sound();
  }
  player.UnloadModule();
  if (!wav.Finish()) {
    std::cerr << "qor: cannot write " << opts->out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace qor::frontend
