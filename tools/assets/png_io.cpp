#include "tools/assets/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include "platform/host_output.h"
#include "tools/assets/asset_error.h"

namespace qor::assets {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr Open(const std::filesystem::path& file, const char* mode) {
  FilePtr f(std::fopen(file.string().c_str(), mode));
  if (!f) throw AssetError(file, mode[0] == 'r' ? "cannot be opened" : "cannot be written");
  return f;
}

}  // namespace

IndexedImage ReadIndexedPng(const std::filesystem::path& file) {
  FilePtr f = Open(file, "rb");
  png_byte sig[8] = {};
  if (std::fread(sig, 1, 8, f.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0)
    throw AssetError(file, "is not a PNG file");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  IndexedImage image;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw AssetError(file, "is a damaged PNG file");
  }
  png_init_io(png, f.get());
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colour_type != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw AssetError(file, "must be an indexed (palette) PNG");
  }
  if (depth < 8) png_set_packing(png);  // editors save few-colour pictures with 1 to 4 bits
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp plte = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &plte, &count) != 0) {
    for (int i = 0; i < count; ++i)
      image.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[y] = &image.pixels[static_cast<std::size_t>(y) * image.width];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

namespace {

void WritePng(const std::filesystem::path& file, int width, int height, int colour_type,
              const std::vector<Rgb8>* palette, const std::uint8_t* data, int bytes_per_pixel) {
  platform::HostOutput out = platform::HostOutput::Create(file);
  std::FILE* f = out.ok() ? out.file() : nullptr;
  if (!f) throw AssetError(file, "cannot be written: " + out.error());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw AssetError(file, "cannot be written as PNG");
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, 256> plte{};
  if (palette) {
    for (std::size_t i = 0; i < plte.size() && i < palette->size(); ++i)
      plte[i] = {(*palette)[i].r, (*palette)[i].g, (*palette)[i].b};
    png_set_PLTE(png, info, plte.data(), 256);
  }
  // No time stamp and fixed settings: the same picture always gives the same file.
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, data + static_cast<std::size_t>(y) * width * bytes_per_pixel);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (!(out.Commit() && out.Close())) throw AssetError(file, "cannot be written: " + out.error());
}

}  // namespace

void WriteIndexedPng(const std::filesystem::path& file, const IndexedImage& image) {
  WritePng(file, image.width, image.height, PNG_COLOR_TYPE_PALETTE, &image.palette,
           image.pixels.data(), 1);
}

void WriteRgbPng(const std::filesystem::path& file, int width, int height,
                 const std::vector<std::uint8_t>& rgb) {
  WritePng(file, width, height, PNG_COLOR_TYPE_RGB, nullptr, rgb.data(), 3);
}

}  // namespace qor::assets
