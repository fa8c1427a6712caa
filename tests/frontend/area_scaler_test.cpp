// The video's scaling: every source pixel the same size in the output, within one output
// pixel, its edges falling into one output pixel, and the picture the exact mean of the
// source over each output pixel's area.
#include "frontend/record/area_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qor::frontend {
namespace {

struct Sizes {
  int from, to;
};
// The axes of 320 x 200 and 720 x 400 pictures (and the 640 x 400 frames of the 256-colour
// modes) into 1440 x 1080, 960 x 720 and 1920 x 1440, the chroma's halves, and reductions.
const Sizes kAxes[] = {{320, 1440}, {200, 1080}, {640, 1440}, {400, 1080}, {720, 1440},
                       {400, 540},  {320, 960},  {720, 960},  {400, 720},  {640, 1920},
                       {720, 320},  {400, 240},  {640, 640}};

// Each source pixel, alone on the axis, shows up with the same total weight (to / from
// output pixels) in a run of output pixels that it fills for floor or ceil of that width,
// mixing with its neighbour in at most one output pixel at each of its edges.
TEST(AreaAxis, EverySourcePixelKeepsTheSameSize) {
  for (const Sizes& s : kAxes) {
    SCOPED_TRACE(std::to_string(s.from) + " -> " + std::to_string(s.to));
    const AreaAxis axis(s.from, s.to);
    std::vector<double> total(static_cast<std::size_t>(s.from));
    std::vector<int> mostly(static_cast<std::size_t>(s.from));  // outputs it fills over half
    for (int i = 0; i < s.to; ++i) {
      int sum = 0;
      for (int k = 0; k < axis.Count(i); ++k) {
        const int w = axis.Weights(i)[k];
        sum += w;
        total[static_cast<std::size_t>(axis.First(i) + k)] +=
            w / static_cast<double>(AreaAxis::kOne);
        if (2 * w > AreaAxis::kOne) ++mostly[static_cast<std::size_t>(axis.First(i) + k)];
      }
      EXPECT_EQ(sum, AreaAxis::kOne) << i;
      if (s.to >= s.from) {
        EXPECT_LE(axis.Count(i), 2) << i;  // an edge mixes two neighbours, no more
      }
    }
    const double width = static_cast<double>(s.to) / s.from;
    for (int p = 0; p < s.from; ++p) {
      EXPECT_NEAR(total[static_cast<std::size_t>(p)], width, 2.0 / AreaAxis::kOne) << p;
      if (s.to >= s.from) {
        const int m = mostly[static_cast<std::size_t>(p)];
        EXPECT_GE(m, static_cast<int>(std::floor(width)) - (width == std::floor(width) ? 0 : 1))
            << p;
        EXPECT_LE(m, static_cast<int>(std::ceil(width))) << p;
      }
    }
    if (s.to >= s.from) {
      const auto [lo, hi] = std::minmax_element(mostly.begin(), mostly.end());
      EXPECT_LE(*hi - *lo, 1);  // every source pixel as wide as every other, within one
    }
  }
}

// The mean of the source over output pixel (x, y), from the rectangles' overlaps.
double AreaMean(const std::vector<std::uint8_t>& src, int w, int h, int tw, int th, int x, int y) {
  const double x0 = static_cast<double>(x) * w / tw, x1 = static_cast<double>(x + 1) * w / tw;
  const double y0 = static_cast<double>(y) * h / th, y1 = static_cast<double>(y + 1) * h / th;
  double sum = 0;
  for (int sy = static_cast<int>(y0); sy < h && sy < y1; ++sy) {
    const double oy = std::min(y1, sy + 1.0) - std::max(y0, static_cast<double>(sy));
    for (int sx = static_cast<int>(x0); sx < w && sx < x1; ++sx) {
      const double ox = std::min(x1, sx + 1.0) - std::max(x0, static_cast<double>(sx));
      sum += src[static_cast<std::size_t>(sy) * w + sx] * ox * oy;
    }
  }
  return sum / ((x1 - x0) * (y1 - y0));
}

// Pictures of 320 x 200 and 720 x 400 (rows doubled as the card draws the 256-colour
// modes, and told so), enlarged and reduced: each output pixel is the area mean of the
// source within one and a half steps (the weights are 256ths: half a 256th of 255 on
// each axis, and the rounding), whether the repeated rows are told or not; a plane of
// one value stays that value exactly.
TEST(PlaneScaler, OutputIsTheAreaMeanOfTheSource) {
  struct Case {
    int w, h, tw, th;
    bool doubled_rows;
  } cases[] = {{320, 200, 1440, 1080, false}, {720, 400, 1440, 1080, false},
               {640, 400, 1440, 1080, true},  {640, 400, 720, 540, true},
               {720, 400, 320, 240, false},   {320, 200, 642, 402, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.tw) +
                 "x" + std::to_string(c.th));
    std::vector<std::uint8_t> src(static_cast<std::size_t>(c.w) * c.h);
    std::uint32_t r = 12345;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        r = r * 1103515245u + 12345u;
        const std::size_t at = static_cast<std::size_t>(y) * c.w + x;
        src[at] = c.doubled_rows && y % 2 ? src[at - static_cast<std::size_t>(c.w)]
                                          : static_cast<std::uint8_t>(r >> 24);
      }
    }
    std::vector<std::uint8_t> repeats(static_cast<std::size_t>(c.h));
    for (int y = 1; y < c.h; y += 2) repeats[static_cast<std::size_t>(y)] = c.doubled_rows;
    PlaneScaler scaler(c.w, c.h, c.tw, c.th);
    std::vector<std::uint8_t> told(static_cast<std::size_t>(c.tw) * c.th), untold(told.size());
    scaler.Scale(src.data(), c.w, told.data(), repeats.data());
    scaler.Scale(src.data(), c.w, untold.data());
    EXPECT_EQ(told, untold);
    double worst = 0;
    for (int y = 0; y < c.th; ++y)
      for (int x = 0; x < c.tw; ++x)
        worst = std::max(worst, std::abs(told[static_cast<std::size_t>(y) * c.tw + x] -
                                         AreaMean(src, c.w, c.h, c.tw, c.th, x, y)));
    EXPECT_LE(worst, 1.5);
    for (int v : {0, 37, 255}) {
      std::vector<std::uint8_t> flat(src.size(), static_cast<std::uint8_t>(v)), out(told.size());
      scaler.Scale(flat.data(), c.w, out.data());
      EXPECT_EQ(std::count(out.begin(), out.end(), v), static_cast<long>(out.size())) << v;
    }
  }
}

}  // namespace
}  // namespace qor::frontend
