#include "frontend/png_writer.h"

#include <png.h>

#include <cstdio>
#include <numeric>
#include <vector>

namespace qor {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

bool WritePng(const std::filesystem::path& path, const platform::FrameView& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != static_cast<std::size_t>(frame.width) * frame.height)
    return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  std::vector<png_byte> row(static_cast<std::size_t>(frame.width) * 3);
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
                 static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pixel aspect = (4/3) / (width/height) = 4 * height : 3 * width, in lowest terms.
    int w = 4 * frame.height, h = 3 * frame.width, g = std::gcd(w, h);
    png_set_pHYs(png, info, static_cast<png_uint_32>(h / g), static_cast<png_uint_32>(w / g),
                 PNG_RESOLUTION_UNKNOWN);
    // Frames come by the thousand: one fixed filter (doubled pixels give zeros) and a
    // quick deflate level instead of the adaptive search.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y) {
      const std::uint32_t* src = frame.rgb.data() + static_cast<std::size_t>(y) * frame.width;
      for (int x = 0; x < frame.width; ++x) {
        row[x * 3u] = static_cast<png_byte>(src[x] >> 16);
        row[x * 3u + 1] = static_cast<png_byte>(src[x] >> 8);
        row[x * 3u + 2] = static_cast<png_byte>(src[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::filesystem::remove(path);
  return ok;
}

}  // namespace qor
