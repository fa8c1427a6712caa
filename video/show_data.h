// The show's constant data: the four palettes (three 6-bit components per colour, in red,
// green, blue order), the scroller's glyph table and its text in glyph-index code.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qor {

// DAC 49..89 of the title: from near-black olive through greyish greens to white.
extern const std::array<std::uint8_t, 41 * 3> TitleGradient;
// DAC 64..237 of the main part: the main picture's colours.
extern const std::array<std::uint8_t, 174 * 3> PicturePalette;
// DAC 1..60 of the title, DAC 1..47 of the main part: 21 greens, 26 greys, 13 near black.
extern const std::array<std::uint8_t, 60 * 3> FontPalette;
// DAC 239..254: a magenta gradient.
extern const std::array<std::uint8_t, 16 * 3> AccentPalette;
// Font offset of the first column group of each glyph (multiples of 144).
extern const std::array<std::uint16_t, 50> GlyphTable;
// The scroll text: glyph indices 0..49 and the control codes 64 (text restart),
// 177 (ring restart), 178 (pause) and 190..192 (no effect). Byte 0 is read only after
// a restart.
extern const std::vector<std::uint8_t> ScrollText;

}  // namespace qor
