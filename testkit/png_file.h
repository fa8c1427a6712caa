// Reads back a PNG file of any colour type (palette, grey, RGB, with or without alpha) as
// 8-bit RGB pixels, with the fields of its header that tests look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qor::testkit {

struct PngFile {
  bool ok = false;  // the whole image decoded
  int width = 0, height = 0;
  int color_type = -1;  // as stored: PNG_COLOR_TYPE_PALETTE, PNG_COLOR_TYPE_RGB, ...
  int bit_depth = 0;    // as stored
  int palette_size = 0;
  std::uint32_t ppu_x = 0, ppu_y = 0;  // pHYs
  std::vector<std::uint32_t> rgb;      // 0x00RRGGBB, row by row
};

// ok is false when the file is missing, cut short or damaged.
PngFile ReadPngFile(const std::filesystem::path& path);

}  // namespace qor::testkit
