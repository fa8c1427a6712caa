// The scroller font: 375 column groups of 4 x 36 pixels, each stored row by row (4 bytes a
// row). A glyph is a run of groups; its last group carries 255 in its very last byte (row
// 35, fourth pixel) and no other byte of the font is 255. Pixels use colours 0..47.
//
// The editable form is one 1500 x 36 indexed picture with the groups side by side and the
// markers painted in colour 255, plus a character map that names each glyph.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "tools/assets/png_io.h"

namespace qor::assets {

inline constexpr int kFontGroups = 375;
inline constexpr int kGroupWidth = 4;
inline constexpr int kFontHeight = 36;
inline constexpr int kGroupBytes = kGroupWidth * kFontHeight;
inline constexpr int kFontBytes = kFontGroups * kGroupBytes;  // 54000
inline constexpr int kGlyphCount = 50;
inline constexpr int kFontColours = 48;
inline constexpr std::uint8_t kGlyphEnd = 255;

// The font bytes of a 1500 x 36 picture, checked: size, colours 0..47 and 255, markers only
// in a group's last byte, exactly 50 glyphs. Errors name `file`.
std::vector<std::uint8_t> PackFont(const IndexedImage& image, const std::filesystem::path& file);

// The 1500 x 36 picture of the font bytes (the inverse of PackFont).
IndexedImage UnpackFont(const std::vector<std::uint8_t>& font);

// Offsets of the glyphs' first groups, read from the markers of packed font bytes.
std::array<std::uint16_t, kGlyphCount> GlyphTableFromFont(const std::vector<std::uint8_t>& font,
                                                          const std::filesystem::path& file);

// Character map: which character each glyph index draws. File lines "INDEX CHAR", CHAR a
// single character or the word "space"; '#' starts a comment line.
using CharMap = std::map<char, std::uint8_t>;
CharMap ReadCharMap(const std::filesystem::path& file);
void WriteCharMap(const std::filesystem::path& file, const std::vector<char>& glyph_chars);

}  // namespace qor::assets
