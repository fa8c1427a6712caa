// The 44-byte header of an 8-bit unsigned PCM WAV file: a RIFF chunk holding a 16-byte
// "fmt " chunk and one "data" chunk. Writers put it first with the sizes they know and
// write it again over the start as the data grows and once it is complete.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "platform/sinks.h"

namespace qor {

inline constexpr std::uint32_t kWavHeaderBytes = 44;
// The most data a file can hold: its RIFF sizes are 32-bit, and the whole file stays
// below 4 GiB.
inline constexpr std::uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - kWavHeaderBytes;

// The header's bytes. `data_bytes` is the data chunk's length; `pad_bytes` (0 or 1) is
// the pad byte after odd-length data that the RIFF size counts.
std::array<std::uint8_t, kWavHeaderBytes> WavHeader(platform::AudioFormat format,
                                                    std::uint32_t data_bytes,
                                                    std::uint32_t pad_bytes = 0);

// Writes the header at the stream's current position.
void WriteWavHeader(std::ostream& out, platform::AudioFormat format, std::uint32_t data_bytes,
                    std::uint32_t pad_bytes = 0);

}  // namespace qor
