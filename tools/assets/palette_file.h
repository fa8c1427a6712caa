// Palettes: the VGA DAC's 6-bit colours, kept in JASC-PAL text files that paint programs
// open, and carried in PNG palettes as 8-bit values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/assets/png_io.h"

namespace qor::assets {

// One DAC colour, components 0..63 in red, green, blue order.
struct Dac {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Dac&, const Dac&) = default;
};

using Palette = std::vector<Dac>;

// 6-bit to 8-bit and back; To6(To8(v)) == v for every 6-bit v.
std::uint8_t To8(std::uint8_t v6);
std::uint8_t To6(std::uint8_t v8);
Rgb8 ToRgb8(Dac c);
Dac ToDac(Rgb8 c);

// The DAC bytes (r, g, b, r, g, b, ...) of a palette.
std::vector<std::uint8_t> DacBytes(const Palette& palette);

// JASC-PAL: "JASC-PAL", "0100", the count, then one "r g b" line of 8-bit values per colour.
Palette ReadPaletteFile(const std::filesystem::path& file);
void WritePaletteFile(const std::filesystem::path& file, const Palette& palette);

// The 8-bit palette of a PNG (256 entries) with `palette` placed from `start`.
void PlacePalette(std::vector<Rgb8>& png_palette, int start, const Palette& palette);

}  // namespace qor::assets
