// The card's character generator: 256 glyphs of 8 x 16 dots in code page 437 order.
#pragma once

#include <array>
#include <cstdint>

namespace qor::platform {

extern const std::array<std::uint8_t, 4096> kFont8x16;

}  // namespace qor::platform
