// The scroll text: a plain text file turned into the scroller's glyph-index code.
//
// Markup, in braces, upper case:
//   {PAUSE}     code 178, the text stands still for 255 frames
//   {RING}      code 177, the ring of columns starts over (the window jumps back)
//   {BLANKS n}  n blank glyphs
//   {RESTART}   code 64, the text starts over; required, once, as the last thing in the file
// Lines are joined by one blank; empty lines and lines starting with '#' add nothing.
// Letters are taken in upper case. Byte 0 of the result is a blank: the first pass starts
// at byte 1 and every later pass at byte 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/assets/font_pack.h"

namespace qor::assets {

inline constexpr std::uint8_t kCodePause = 178;
inline constexpr std::uint8_t kCodeRing = 177;
inline constexpr std::uint8_t kCodeRestart = 64;

std::vector<std::uint8_t> CompileScrollText(const std::string& text, const CharMap& map,
                                            const std::filesystem::path& file);

std::vector<std::uint8_t> ReadScrollText(const std::filesystem::path& file, const CharMap& map);

}  // namespace qor::assets
