// Reads back an 8-bit PCM WAV file as the front end writes it: a 44-byte header (RIFF,
// a 16-byte "fmt " chunk, "data") and the samples. Tests check the fields themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qor::testkit {

struct WavFile {
  std::size_t file_size = 0;
  std::string riff_tag;  // bytes 0-3
  std::uint32_t riff_size = 0;
  std::string wave_fmt_tag;  // bytes 8-15
  std::uint16_t format = 0;  // 1: PCM
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint32_t byte_rate = 0;
  std::uint16_t bits = 0;
  std::uint32_t data_size = 0;
  std::vector<std::uint8_t> data;  // every byte after the header, a pad byte included
};

// Throws std::runtime_error when the file is missing or shorter than the header.
WavFile ReadWavFile(const std::filesystem::path& path);

}  // namespace qor::testkit
