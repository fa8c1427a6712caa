// The 44-byte header of a PCM WAV file (8-bit unsigned, as the card's bytes, or 16-bit
// signed): a RIFF chunk holding a 16-byte "fmt " chunk and one "data" chunk. Writers put it first
// with the sizes they know and write it again over the start as the data grows and once it is
// complete.
#pragma once

#include <array>
#include <cstdint>

#include "platform/sinks.h"

namespace qor {

inline constexpr std::uint32_t kWavHeaderBytes = 44;
// The most data a file can hold: its RIFF sizes are 32-bit, and the whole file stays
// below 4 GiB.
inline constexpr std::uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - kWavHeaderBytes;

// The header's bytes. `data_bytes` is the data chunk's length; `pad_bytes` (0 or 1) is
// the pad byte after odd-length data that the RIFF size counts; `bits` 8 or 16 a sample.
std::array<std::uint8_t, kWavHeaderBytes> WavHeader(platform::AudioFormat format,
                                                    std::uint32_t data_bytes,
                                                    std::uint32_t pad_bytes = 0,
                                                    std::uint16_t bits = 8);

}  // namespace qor
