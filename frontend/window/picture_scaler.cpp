#include "frontend/window/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace qor::frontend {

namespace {

constexpr int kWhole = 256;  // weights are in 256ths
constexpr int kQuarter = kWhole / 4;
// More bands than this are handed on as one: each band is a transfer of its own.
constexpr std::size_t kMaxBands = 8;

// The mix of two pixels, `weight` 256ths of the second: red and blue in one product,
// green in another, no channel reaching into the next.
inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = kWhole - weight;
  const std::uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
  return rb | g;
}

// Whole rows mixed, byte by byte (a pixel's fourth byte is 0 and stays 0). Weights are
// quarters, so the mix is made of halves: the mean of the two rows, or the mean of that
// and one of them, which processors take sixteen bytes at a time.
void MixRows(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, int n,
             std::uint32_t weight) {
  auto* o = reinterpret_cast<std::uint8_t*>(out);
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b);
  const int bytes = n * 4;
  auto mean = [](unsigned x, unsigned y) { return static_cast<std::uint8_t>((x + y + 1) >> 1); };
  if (weight == kWhole / 2) {
    for (int i = 0; i < bytes; ++i) o[i] = mean(pa[i], pb[i]);
  } else if (weight < kWhole / 2) {
    for (int i = 0; i < bytes; ++i) o[i] = mean(pa[i], mean(pa[i], pb[i]));
  } else {
    for (int i = 0; i < bytes; ++i) o[i] = mean(pb[i], mean(pa[i], pb[i]));
  }
}

}  // namespace

PictureRect FitPicture(int window_w, int window_h, int lines, bool whole_lines) {
  int w = window_w, h = window_w * 3 / 4;
  if (h > window_h) {
    h = window_h;
    w = window_h * 4 / 3;
  }
  if (whole_lines && lines > 0 && h >= lines) {
    h = h / lines * lines;
    w = h * 4 / 3;
  }
  return {(window_w - w) / 2, (window_h - h) / 2, w, h};
}

bool PictureScaler::Take(const platform::FrameView& frame) {
  if (frame.rgb.empty()) return false;
  const std::size_t rows = static_cast<std::size_t>(frame.height);
  const bool follows = frame.number == frame_.number + 1 && frame.unchanged.size() == rows;
  bool any = false;
  if (frame.width != frame_.width || frame.height != frame_.height) {
    changed_.assign(rows, 1);
    full_ = true;
    any = true;
  } else {
    for (std::size_t row = 0; row < rows; ++row) {
      if (follows && frame.unchanged[row]) continue;
      changed_[row] = 1;
      any = true;
    }
  }
  if (frame.repeats.size() == rows) {
    repeats_.assign(frame.repeats.begin(), frame.repeats.end());
  } else {
    repeats_.assign(rows, 0);
  }
  frame_ = frame;
  owned_ = false;
  frame_.repeats = repeats_;
  frame_.unchanged = {};
  return any;
}

void PictureScaler::Keep() {
  if (owned_ || frame_.rgb.empty()) return;
  pixels_.assign(frame_.rgb.begin(), frame_.rgb.end());
  frame_.rgb = pixels_;
  owned_ = true;
}

platform::FrameView PictureScaler::Frame() const {
  return frame_;
}

void PictureScaler::SetTarget(int target_w, int target_h, bool smooth) {
  target_w_ = std::max(0, target_w);
  target_h_ = std::max(0, target_h);
  smooth_ = smooth;
  full_ = true;
}

// Target pixel i's centre, (i + 1/2) * from / to, falls between frame pixels `index` and
// `index` + 1 (centres at whole numbers + 1/2); smooth scaling weighs both.
std::vector<PictureScaler::Tap> PictureScaler::Taps(int from, int to, bool smooth) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(0, to)));
  for (int i = 0; i < to; ++i) {
    const std::int64_t centre = (2 * std::int64_t{i} + 1) * from * kWhole / (2 * std::int64_t{to});
    Tap t;
    if (!smooth) {
      t.index = static_cast<int>(centre / kWhole);
    } else {
      // To the nearest quarter, which the row mixing needs and the eye does not miss.
      const std::int64_t exact = std::max<std::int64_t>(0, centre - kWhole / 2);
      const std::int64_t pos = (exact + kQuarter / 2) / kQuarter * kQuarter;
      t.index = static_cast<int>(pos / kWhole);
      t.weight = static_cast<int>(pos % kWhole);
    }
    if (t.index >= from - 1) t = {from - 1, 0};
    taps[static_cast<std::size_t>(i)] = t;
  }
  return taps;
}

void PictureScaler::Layout() {
  laid_w_ = frame_.width;
  laid_h_ = frame_.height;
  rect_ = FitPicture(target_w_, target_h_, frame_.height, !smooth_);
  columns_ = Taps(frame_.width, rect_.w, smooth_);
  rows_ = Taps(frame_.height, rect_.h, smooth_);
  if (rect_.w == frame_.width) {
    wide_.clear();  // the frame's own rows are the picture's
  } else {
    wide_.assign(static_cast<std::size_t>(rect_.w) * static_cast<std::size_t>(frame_.height), 0);
  }
}

const std::uint32_t* PictureScaler::Row(int row) const {
  if (wide_.empty()) return frame_.rgb.data() + static_cast<std::size_t>(row) * frame_.width;
  return wide_.data() + static_cast<std::size_t>(row) * rect_.w;
}

void PictureScaler::ScaleRow(int row) {
  const std::uint32_t* in = frame_.rgb.data() + static_cast<std::size_t>(row) * frame_.width;
  std::uint32_t* out = wide_.data() + static_cast<std::size_t>(row) * rect_.w;
  for (int x = 0; x < rect_.w; ++x) {
    const Tap& t = columns_[static_cast<std::size_t>(x)];
    out[x] = t.weight == 0
                 ? in[t.index]
                 : Mix(in[t.index], in[t.index + 1], static_cast<std::uint32_t>(t.weight));
  }
}

std::vector<RowBand> PictureScaler::Draw(std::uint32_t* target, int pitch) {
  std::vector<RowBand> bands;
  if (frame_.rgb.empty() || target_w_ == 0 || target_h_ == 0) return bands;
  const bool full = full_ || laid_w_ != frame_.width || laid_h_ != frame_.height;
  if (full) {
    Layout();
    std::fill(changed_.begin(), changed_.end(), 1);
    for (int y = 0; y < target_h_; ++y)
      std::fill_n(target + static_cast<std::size_t>(y) * pitch, target_w_, 0u);
    full_ = false;
  }
  if (rect_.w <= 0 || rect_.h <= 0) return bands;
  const int rows = frame_.height;
  if (!wide_.empty())
    for (int r = 0; r < rows; ++r)
      if (changed_[static_cast<std::size_t>(r)]) ScaleRow(r);
  for (int y = 0; y < rect_.h; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    const auto at = static_cast<std::size_t>(t.index);
    // Between a row and its repeat there is nothing to mix.
    const bool blend = t.weight != 0 && !repeats_[at + 1];
    if (!changed_[at] && !(blend && changed_[at + 1])) continue;
    std::uint32_t* out = target + static_cast<std::size_t>(rect_.y + y) * pitch + rect_.x;
    if (blend) {
      MixRows(out, Row(t.index), Row(t.index + 1), rect_.w, static_cast<std::uint32_t>(t.weight));
    } else {
      std::memcpy(out, Row(t.index), static_cast<std::size_t>(rect_.w) * sizeof *out);
    }
    const int line = rect_.y + y;
    if (!bands.empty() && bands.back().first + bands.back().count == line) {
      ++bands.back().count;
    } else {
      bands.push_back({line, 1});
    }
  }
  std::fill(changed_.begin(), changed_.end(), 0);
  if (full) return {{0, target_h_}};
  if (bands.size() > kMaxBands) {
    const int first = bands.front().first;
    const int end = bands.back().first + bands.back().count;
    return {{first, end - first}};
  }
  return bands;
}

}  // namespace qor::frontend
