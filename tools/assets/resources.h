// The asset build: every source under assets/ checked and turned into the archive's raw
// resources and the constant tables compiled into the program.
//
// Layout of the sources:
//   palettes/title_gradient.pal  41 colours, DAC 49..89 of the title
//   palettes/font.pal            60 colours, DAC 1..60 (title) and 1..47 (scroller)
//   palettes/accent.pal          16 colours, DAC 239..254
//   palettes/rotation.pal        256 colours, the animation's own palette ("QORRGB  ")
//   title/torva.png              320 wide, up to 200 rows, colours 0..89 ("TORVA   ")
//   rotation/frameNN.png         320 x 200, the animation frames 01, 02, ... in order
//   font/font.png, font/charmap.txt  the scroller font ("FONT    ") and its characters
//   picture/qorpic.png           320 x 200, colours 0 and 64..237 ("QORPIC  "); its PNG
//                                palette entries 64..237 are the picture's palette
//   scrolltext.txt               the scroll text with its markup
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/assets/font_pack.h"
#include "tools/assets/palette_file.h"
#include "tools/assets/png_io.h"

namespace qor::assets {

inline constexpr std::size_t kFrameBlockBytes = 370000;
inline constexpr std::size_t kPieceLimit = 64000;
inline constexpr int kFramePieces = 6;
inline constexpr int kTitleColours = 90;  // 0..89
inline constexpr int kPictureFirst = 64;
inline constexpr int kPictureColours = 174;  // 64..237

struct ShowTables {
  Palette title_gradient;   // 41
  Palette picture_palette;  // 174
  Palette font_palette;     // 60
  Palette accent_palette;   // 16
  std::array<std::uint16_t, kGlyphCount> glyph_table{};
  std::vector<std::uint8_t> scroll_text;
};

struct Resource {
  std::string name;  // 8 characters, blank padded
  std::vector<std::uint8_t> bytes;
};

struct BuiltAssets {
  std::vector<Resource> resources;  // in archive order
  ShowTables tables;
};

// The frame stream cut between frames into the six pieces, each at most 64000 bytes, with
// their packed sizes as even as the frames allow: while a piece loads, its packed bytes
// take a block of their own beside the frame block, so the largest packed piece sets the
// memory the animation needs. Empty when no such cut exists.
std::vector<std::vector<std::uint8_t>> CutFrameStream(std::span<const std::uint8_t> stream);

// Each of these checks its source and names the file in any AssetError.
std::vector<std::uint8_t> ConvertTitle(const IndexedImage& image,
                                       const std::filesystem::path& file);
std::vector<std::uint8_t> ConvertPicture(const IndexedImage& image,
                                         const std::filesystem::path& file, Palette* palette);
// The frame stream of the pictures, cut into the six resources.
std::vector<std::vector<std::uint8_t>> ConvertFrames(
    const std::vector<std::vector<std::uint8_t>>& pictures, const std::filesystem::path& dir);
Palette ReadPaletteOfSize(const std::filesystem::path& file, std::size_t colours);

// The frame pictures found in `dir` (frame01.png, frame02.png, ... without gaps), checked
// for size.
std::vector<std::filesystem::path> FrameFiles(const std::filesystem::path& dir);
std::vector<std::uint8_t> ReadFramePicture(const std::filesystem::path& file);

// One part of the build: "rotation" (QORROT0..5, QORRGB), "title", "font" or "picture".
std::vector<Resource> BuildPart(const std::string& part, const std::filesystem::path& assets_dir);
ShowTables BuildTables(const std::filesystem::path& assets_dir);
BuiltAssets BuildAssets(const std::filesystem::path& assets_dir);

// Writes each resource as OUT/<name without blanks>.bin.
void WriteResources(const std::filesystem::path& out_dir, const std::vector<Resource>& resources);

// The C++ source of the program's constant show tables.
std::string ShowDataSource(const ShowTables& tables);

}  // namespace qor::assets
