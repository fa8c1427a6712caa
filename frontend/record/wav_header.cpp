#include "frontend/record/wav_header.h"

#include <cstring>

namespace qor {

std::array<std::uint8_t, kWavHeaderBytes> WavHeader(platform::AudioFormat format,
                                                    std::uint32_t data_bytes,
                                                    std::uint32_t pad_bytes, std::uint16_t bits) {
  std::array<std::uint8_t, kWavHeaderBytes> h{};
  std::size_t at = 0;
  auto text = [&](const char* s) {
    std::memcpy(h.data() + at, s, 4);
    at += 4;
  };
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at++] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const auto channels = static_cast<std::uint32_t>(format.channels);
  const auto rate = static_cast<std::uint32_t>(format.rate);
  const std::uint32_t frame = channels * bits / 8;
  text("RIFF");
  put(data_bytes + pad_bytes + kWavHeaderBytes - 8, 4);
  text("WAVE");
  text("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(channels, 2);
  put(rate, 4);
  put(rate * frame, 4);  // bytes per second
  put(frame, 2);         // block align: the bytes of a frame
  put(bits, 2);          // bits per sample
  text("data");
  put(data_bytes, 4);
  return h;
}

}  // namespace qor
