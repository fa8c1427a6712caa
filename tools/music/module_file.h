// The module file in the tracker's 31-instrument layout with the signature "M.K.": title,
// 31 sample headers (lengths and loops in big-endian 16-bit words), song length, order
// table, patterns of 64 rows x 4 notes of 4 bytes, then the sample data in instrument order.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/music/instruments.h"
#include "tools/music/score.h"

namespace qor::music {

inline constexpr std::size_t HeaderSize = 1084;
inline constexpr std::size_t PatternSize = 1024;
// The program file's archive records an entry's size in 16 bits.
inline constexpr std::size_t MaxModuleBytes = 65535;

std::vector<std::uint8_t> BuildModule(const Score& score, const InstrumentSet& instruments);

}  // namespace qor::music
