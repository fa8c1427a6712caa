#include "frontend/record/video_picture.h"

#include <algorithm>

namespace qor::frontend {

namespace {

// BT.709 luma weights, and the studio range's 219 and 224 steps for 255 of the frame.
constexpr double kR = 0.2126, kG = 0.7152, kB = 0.0722;
constexpr double kLumaRange = 219.0 / 255.0, kChromaRange = 224.0 / 255.0;

// Weights of R, G and B for Y', Cb and Cr, in 65536ths.
struct Weights {
  int r, g, b;
};
constexpr int Fixed(double v) {
  return static_cast<int>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}
constexpr Weights kY{Fixed(kR * kLumaRange), Fixed(kG* kLumaRange), Fixed(kB* kLumaRange)};
constexpr Weights kCb{Fixed(-kR / (2 * (1 - kB)) * kChromaRange),
                      Fixed(-kG / (2 * (1 - kB)) * kChromaRange), Fixed(0.5 * kChromaRange)};
constexpr Weights kCr{Fixed(0.5 * kChromaRange), Fixed(-kG / (2 * (1 - kR)) * kChromaRange),
                      Fixed(-kB / (2 * (1 - kR)) * kChromaRange)};

inline std::uint8_t Apply(const Weights& w, int offset, int r, int g, int b) {
  return static_cast<std::uint8_t>(offset + ((w.r * r + w.g * g + w.b * b + 32768) >> 16));
}

}  // namespace

const char* FfmpegPixelFormat(PictureFormat format) {
  switch (format) {
    case PictureFormat::kYuv420:
      return "yuv420p";
    case PictureFormat::kBgr0:
      return "bgr0";
  }
  return "";
}

VideoPicture::VideoPicture(int width, int height, PictureFormat format)
    : width_(width),
      height_(height),
      format_(format),
      chroma_w_(format == PictureFormat::kYuv420 ? width / 2 : width),
      chroma_h_(format == PictureFormat::kYuv420 ? height / 2 : height) {
  // The largest 4:3 rectangle of even sides that fits, centred at even places.
  inner_w_ = std::min(width, height * 4 / 3) / 2 * 2;
  inner_h_ = std::min(height, width * 3 / 4) / 2 * 2;
  if (inner_w_ >= width - 1) inner_w_ = width;
  if (inner_h_ >= height - 1) inner_h_ = height;
  left_ = (width - inner_w_) / 4 * 2;
  top_ = (height - inner_h_) / 4 * 2;
}

void VideoPicture::Place(const std::uint8_t* inner, int sub, std::uint8_t black,
                         std::uint8_t* out) const {
  const int w = width_ / sub, h = height_ / sub;
  const int iw = inner_w_ / sub, ih = inner_h_ / sub, x0 = left_ / sub, y0 = top_ / sub;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = out + static_cast<std::size_t>(y) * w;
    if (y < y0 || y >= y0 + ih) {
      std::fill(row, row + w, black);
      continue;
    }
    std::fill(row, row + x0, black);
    std::copy_n(inner + static_cast<std::size_t>(y - y0) * iw, iw, row + x0);
    std::fill(row + x0 + iw, row + w, black);
  }
}

std::size_t VideoPicture::Bytes() const {
  if (format_ == PictureFormat::kBgr0) return 4 * static_cast<std::size_t>(width_) * height_;
  return static_cast<std::size_t>(width_) * height_ +
         2 * static_cast<std::size_t>(chroma_w_) * chroma_h_;
}

void VideoPicture::Prepare(int from_w, int from_h) {
  if (full_ && full_->FromWidth() == from_w && full_->FromHeight() == from_h) return;
  full_ = std::make_unique<PlaneScaler>(from_w, from_h, inner_w_, inner_h_);
  chroma_.reset();
  if (format_ == PictureFormat::kYuv420)
    chroma_ = std::make_unique<PlaneScaler>(from_w, from_h, inner_w_ / 2, inner_h_ / 2);
  if (inner_w_ != width_ || inner_h_ != height_)
    inner_.resize(static_cast<std::size_t>(inner_w_) * inner_h_);
  planes_.resize(3 * static_cast<std::size_t>(from_w) * from_h);
}

void VideoPicture::Make(const platform::FrameView& frame, std::uint8_t* out) {
  Prepare(frame.width, frame.height);
  const auto w = static_cast<std::size_t>(frame.width);
  const std::size_t n = w * frame.height;
  std::uint8_t* p0 = planes_.data();
  std::uint8_t* p1 = p0 + n;
  std::uint8_t* p2 = p1 + n;
  // Rows the card drew as the row above again are neither converted nor scaled twice.
  const std::uint8_t* same = frame.repeats.size() == static_cast<std::size_t>(frame.height)
                                 ? frame.repeats.data()
                                 : nullptr;
  const bool rgb_out = format_ == PictureFormat::kBgr0;
  for (int y = 0; y < frame.height; ++y) {
    if (y > 0 && same && same[y]) continue;
    const std::uint32_t* rgb = frame.rgb.data() + static_cast<std::size_t>(y) * w;
    const std::size_t at = static_cast<std::size_t>(y) * w;
    for (std::size_t x = 0; x < w; ++x) {
      const int r = (rgb[x] >> 16) & 0xFF, g = (rgb[x] >> 8) & 0xFF, b = rgb[x] & 0xFF;
      if (rgb_out) {
        p0[at + x] = static_cast<std::uint8_t>(r);
        p1[at + x] = static_cast<std::uint8_t>(g);
        p2[at + x] = static_cast<std::uint8_t>(b);
      } else {
        p0[at + x] = Apply(kY, 16, r, g, b);
        p1[at + x] = Apply(kCb, 128, r, g, b);
        p2[at + x] = Apply(kCr, 128, r, g, b);
      }
    }
  }
  const std::size_t size = static_cast<std::size_t>(width_) * height_;
  const bool boxed = !inner_.empty();
  // Scales plane `from` into `to`, a plane of the whole picture `sub` times smaller.
  auto scale = [&](PlaneScaler& scaler, const std::uint8_t* from, int sub, std::uint8_t black,
                   std::uint8_t* to) {
    if (!boxed) {
      scaler.Scale(from, frame.width, to, same);
      return;
    }
    scaler.Scale(from, frame.width, inner_.data(), same);
    Place(inner_.data(), sub, black, to);
  };
  if (rgb_out) {
    rgb_.resize(3 * size);
    for (int c = 0; c < 3; ++c) scale(*full_, planes_.data() + c * n, 1, 0, rgb_.data() + c * size);
    for (std::size_t i = 0; i < size; ++i) {
      out[4 * i] = rgb_[2 * size + i];
      out[4 * i + 1] = rgb_[size + i];
      out[4 * i + 2] = rgb_[i];
      out[4 * i + 3] = 0;
    }
    return;
  }
  const std::size_t chroma = static_cast<std::size_t>(chroma_w_) * chroma_h_;
  scale(*full_, p0, 1, 16, out);
  scale(*chroma_, p1, 2, 128, out + size);
  scale(*chroma_, p2, 2, 128, out + size + chroma);
}

}  // namespace qor::frontend
