#include "frontend/record/png_writer.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <numeric>
#include <vector>

namespace qor {

namespace {

// The frame's colours in the order they first appear, and each pixel's index among them.
struct Indexed {
  std::vector<png_color> palette;
  std::vector<png_byte> pixels;
};

// False when the frame has more than 256 colours.
bool IndexColours(const platform::FrameView& frame, Indexed& out) {
  // Open addressing over 1024 slots: a key is the colour plus one (0 marks a free slot).
  std::array<std::uint32_t, 1024> keys{};
  std::array<png_byte, 1024> values{};
  out.pixels.resize(frame.rgb.size());
  std::uint32_t last = ~0u;
  png_byte last_index = 0;
  for (std::size_t i = 0; i < frame.rgb.size(); ++i) {
    const std::uint32_t c = frame.rgb[i] & 0xFFFFFF;
    if (c != last) {
      std::uint32_t slot = (c * 2654435761u) >> 22;
      while (keys[slot] != 0 && keys[slot] != c + 1) slot = (slot + 1) & 1023;
      if (keys[slot] == 0) {
        if (out.palette.size() == 256) return false;
        keys[slot] = c + 1;
        values[slot] = static_cast<png_byte>(out.palette.size());
        out.palette.push_back(png_color{static_cast<png_byte>(c >> 16),
                                        static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
      }
      last = c;
      last_index = values[slot];
    }
    out.pixels[i] = last_index;
  }
  return true;
}

// Writes the whole image through `png`; false when libpng fails (a write error).
bool Encode(png_structp png, png_infop info, std::FILE* file, const platform::FrameView& frame,
            const Indexed* indexed) {
  std::vector<png_byte> row(static_cast<std::size_t>(frame.width) * 3);
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  const auto w = static_cast<png_uint_32>(frame.width);
  const auto h = static_cast<png_uint_32>(frame.height);
  if (indexed) {
    const int depth = indexed->palette.size() <= 16 ? 4 : 8;
    png_set_IHDR(png, info, w, h, depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, indexed->palette.data(), static_cast<int>(indexed->palette.size()));
  } else {
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  // Pixel aspect = (4/3) / (width/height) = 4 * height : 3 * width, in lowest terms.
  const int aw = 4 * frame.height, ah = 3 * frame.width, g = std::gcd(aw, ah);
  png_set_pHYs(png, info, static_cast<png_uint_32>(ah / g), static_cast<png_uint_32>(aw / g),
               PNG_RESOLUTION_UNKNOWN);
  // Frames come by the thousand: one fixed filter (doubled pixels give zeros) and a
  // quick deflate level instead of the adaptive search.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  if (indexed) {
    png_set_packing(png);  // one index a byte in, 4-bit indices packed two a byte out
    for (int y = 0; y < frame.height; ++y)
      png_write_row(png, indexed->pixels.data() + static_cast<std::size_t>(y) * frame.width);
  } else {
    for (int y = 0; y < frame.height; ++y) {
      const std::uint32_t* src = frame.rgb.data() + static_cast<std::size_t>(y) * frame.width;
      for (int x = 0; x < frame.width; ++x) {
        row[x * 3u] = static_cast<png_byte>(src[x] >> 16);
        row[x * 3u + 1] = static_cast<png_byte>(src[x] >> 8);
        row[x * 3u + 2] = static_cast<png_byte>(src[x]);
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool EncodePng(platform::HostOutput& out, const platform::FrameView& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != static_cast<std::size_t>(frame.width) * frame.height) {
    out.Fail(EINVAL);
    return false;
  }
  std::FILE* file = out.ok() ? out.file() : nullptr;
  if (!file) return false;
  Indexed indexed;
  const bool palette = IndexColours(frame, indexed);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  errno = 0;
  const bool ok = png && info && Encode(png, info, file, frame, palette ? &indexed : nullptr);
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (!ok || std::fflush(file) != 0) out.Fail(errno != 0 ? errno : EIO);
  return out.ok();
}

bool WritePng(const std::filesystem::path& path, const platform::FrameView& frame,
              std::string* error) {
  platform::HostOutput out = platform::HostOutput::Create(path);
  if (EncodePng(out, frame) && out.Commit() && out.Close()) return true;
  if (error) *error = out.error();
  return false;
}

}  // namespace qor
