#include "testkit/png_file.h"

#include <png.h>

#include <cstdio>

namespace qor::testkit {

namespace {

// Decodes through `png`; false when libpng fails (a damaged or short file).
bool Decode(png_structp png, png_infop info, std::FILE* f, PngFile& img) {
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, f);
  png_read_info(png, info);
  img.width = static_cast<int>(png_get_image_width(png, info));
  img.height = static_cast<int>(png_get_image_height(png, info));
  img.color_type = png_get_color_type(png, info);
  img.bit_depth = png_get_bit_depth(png, info);
  png_colorp palette = nullptr;
  if (png_get_PLTE(png, info, &palette, &img.palette_size) == 0) img.palette_size = 0;
  int unit = 0;
  png_get_pHYs(png, info, &img.ppu_x, &img.ppu_y, &unit);
  png_set_expand(png);  // palette and low depths to 8-bit RGB
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_set_strip_16(png);
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  for (int y = 0; y < img.height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < img.width; ++x)
      img.rgb.push_back(std::uint32_t{row[x * 3u]} << 16 | std::uint32_t{row[x * 3u + 1]} << 8 |
                        row[x * 3u + 2]);
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

PngFile ReadPngFile(const std::filesystem::path& path) {
  PngFile img;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return img;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  img.ok = png && info && Decode(png, info, f, img);
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(f);
  return img;
}

}  // namespace qor::testkit
