#include "testkit/wav_file.h"

#include <algorithm>
#include <stdexcept>

#include "testkit/fixtures.h"

namespace qor::testkit {

WavFile ReadWavFile(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> f = ReadFileBytes(path);
  if (f.size() < 44) throw std::runtime_error("no WAV header in " + path.string());
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(f[at] | (f[at + 1] << 8)); };
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{u16(at)} | std::uint32_t{u16(at + 2)} << 16;
  };
  WavFile w;
  w.file_size = f.size();
  w.riff_tag.assign(f.begin(), f.begin() + 4);
  w.riff_size = u32(4);
  w.wave_fmt_tag.assign(f.begin() + 8, f.begin() + 16);
  w.format = u16(20);
  w.channels = u16(22);
  w.rate = u32(24);
  w.byte_rate = u32(28);
  w.bits = u16(34);
  w.data_size = u32(40);
  // A data chunk of odd length is followed by a pad byte, which is no sample.
  const std::size_t samples = std::min<std::size_t>(f.size() - 44, w.data_size);
  w.data.assign(f.begin() + 44, f.begin() + 44 + static_cast<std::ptrdiff_t>(samples));
  return w;
}

}  // namespace qor::testkit
