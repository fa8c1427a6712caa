#include "frontend/wav_header.h"

namespace qor {

namespace {

void Put16(std::ostream& out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.write(b, 2);
}

void Put32(std::ostream& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

void WriteWavHeader(std::ostream& out, platform::AudioFormat format, std::uint32_t data_bytes,
                    std::uint32_t pad_bytes) {
  const auto channels = static_cast<std::uint16_t>(format.channels);
  const auto rate = static_cast<std::uint32_t>(format.rate);
  out.write("RIFF", 4);
  Put32(out, data_bytes + pad_bytes + kWavHeaderBytes - 8);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * channels);  // bytes per second
  Put16(out, channels);         // block align: one byte per channel
  Put16(out, 8);                // bits per sample
  out.write("data", 4);
  Put32(out, data_bytes);
}

}  // namespace qor
