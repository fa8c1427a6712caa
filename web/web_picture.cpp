#include "web/web_picture.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace qor::web {

namespace {
static_assert(std::endian::native == std::endian::little);

// 0x00RRGGBB to the bytes R, G, B, 255 (a little-endian 0xFFBBGGRR).
std::uint32_t ToRgba(std::uint32_t rgb) {
  return 0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}
}  // namespace

void WebPicture::Changed(int row) {
  if (first_changed_ == end_changed_) {
    first_changed_ = row;
    end_changed_ = row + 1;
    return;
  }
  first_changed_ = std::min(first_changed_, row);
  end_changed_ = std::max(end_changed_, row + 1);
}

void WebPicture::Take(const platform::FrameView& frame) {
  const auto count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  if (frame.rgb.empty() || frame.rgb.size() != count) return;
  // A row the card says is as in the frame before counts only when that frame is the one
  // held, at the same size.
  const bool same_size = frame.width == width_ && frame.height == height_;
  const bool follows = same_size && frame.number == number_ + 1;
  if (!same_size) {
    width_ = frame.width;
    height_ = frame.height;
    pixels_.assign(count, 0);
    first_changed_ = 0;
    end_changed_ = height_;
  }
  number_ = frame.number;
  const auto w = static_cast<std::size_t>(width_);
  for (int y = 0; y < height_; ++y) {
    const auto row = static_cast<std::size_t>(y);
    if (follows && row < frame.unchanged.size() && frame.unchanged[row]) continue;
    const std::uint32_t* src = frame.rgb.data() + row * w;
    std::uint32_t* dst = pixels_.data() + row * w;
    bool differs = false;
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t p = ToRgba(src[x]);
      differs |= dst[x] != p;
      dst[x] = p;
    }
    if (differs) Changed(y);
  }
}

}  // namespace qor::web
