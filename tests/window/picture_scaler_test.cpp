#include "frontend/window/picture_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qor::frontend {
namespace {

// The picture at 4:3, as large as the window allows and centred; with whole lines its
// height is a whole multiple of the 400 display lines.
TEST(FitPicture, FourToThreeCentredAndWholeLinesOnRequest) {
  struct Case {
    int w, h;
    bool whole;
    PictureRect want;
  };
  const Case cases[] = {
      {1280, 960, false, {0, 0, 1280, 960}},      // exactly 4:3
      {1920, 1080, false, {240, 0, 1440, 1080}},  // wide: bars left and right
      {800, 1000, false, {0, 200, 800, 600}},     // tall: bars above and below
      {1920, 1080, true, {427, 140, 1066, 800}},  // two lines per display line
      {1280, 960, true, {107, 80, 1066, 800}},
      {500, 300, true, {50, 0, 400, 300}},  // too small for whole lines: fitted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPicture(c.w, c.h, 400, c.whole), c.want)
        << c.w << " x " << c.h << (c.whole ? " whole lines" : "");
  }
}

// A small frame and a target of its own, drawn by the scaler.
struct Canvas {
  int w, h;
  std::vector<std::uint32_t> frame_pixels;
  std::vector<std::uint32_t> target;
  std::vector<std::uint8_t> unchanged;  // the card's word, when given
  std::int64_t number = 0;

  Canvas(int frame_w, int frame_h, int target_w, int target_h)
      : w(frame_w),
        h(frame_h),
        frame_pixels(static_cast<std::size_t>(frame_w * frame_h)),
        target(static_cast<std::size_t>(target_w * target_h), 0xDEADBEEF) {}

  std::uint32_t& At(int x, int y) { return frame_pixels[static_cast<std::size_t>(y * w + x)]; }
  platform::FrameView View() {
    platform::FrameView v;
    v.number = number++;
    v.width = w;
    v.height = h;
    v.rgb = frame_pixels;
    v.unchanged = unchanged;
    return v;
  }
};

// The rows the card says are as in the frame before are not drawn again, all others are.
TEST(PictureScaler, DrawsWholeTargetFirstThenOnlyTheRowsTheCardChanged) {
  Canvas c(4, 3, 4, 3);  // the picture fills the target, pixel for pixel
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) c.At(x, y) = static_cast<std::uint32_t>(0x010101 * (y * 4 + x));
  PictureScaler s;
  s.SetTarget(4, 3, false);
  EXPECT_TRUE(s.Take(c.View()));
  EXPECT_EQ(s.Draw(c.target.data(), 4), (std::vector<RowBand>{{0, 3}}));
  EXPECT_EQ(c.target, c.frame_pixels);

  c.unchanged = {1, 1, 1};
  EXPECT_FALSE(s.Take(c.View())) << "all as before";
  EXPECT_TRUE(s.Draw(c.target.data(), 4).empty());

  c.At(2, 1) = 0xFF0000;
  c.unchanged = {1, 0, 1};
  EXPECT_TRUE(s.Take(c.View()));
  c.target[0] = 0x123456;  // a row the drawing must leave alone
  EXPECT_EQ(s.Draw(c.target.data(), 4), (std::vector<RowBand>{{1, 1}}));
  EXPECT_EQ(c.target[0], 0x123456u);
  EXPECT_EQ(c.target[4 + 2], 0xFF0000u);

  // Changes between two drawings add up.
  c.At(0, 0) = 1;
  c.unchanged = {0, 1, 1};
  s.Take(c.View());
  c.At(0, 2) = 2;
  c.unchanged = {1, 1, 0};
  s.Take(c.View());
  EXPECT_EQ(s.Draw(c.target.data(), 4), (std::vector<RowBand>{{0, 1}, {2, 1}}));
  EXPECT_EQ(c.target[0], 1u);
  EXPECT_EQ(c.target[8], 2u);

  // The card's word counts only for the frame right after the one taken; without it
  // every row is drawn.
  c.number += 5;
  c.unchanged = {1, 1, 1};
  EXPECT_TRUE(s.Take(c.View()));
  EXPECT_EQ(s.Draw(c.target.data(), 4), (std::vector<RowBand>{{0, 3}}));
  c.unchanged.clear();
  EXPECT_TRUE(s.Take(c.View()));
  EXPECT_EQ(s.Draw(c.target.data(), 4), (std::vector<RowBand>{{0, 3}}));
}

// The frame's pixels are the caller's until kept; a kept frame is the scaler's own.
TEST(PictureScaler, KeptFrameOutlivesTheCallersPixels) {
  Canvas c(4, 3, 4, 3);
  c.At(1, 1) = 0x00ABCDEF;
  PictureScaler s;
  s.SetTarget(4, 3, true);
  s.Take(c.View());
  s.Keep();
  std::fill(c.frame_pixels.begin(), c.frame_pixels.end(), 0u);
  const platform::FrameView kept = s.Frame();
  ASSERT_EQ(kept.rgb.size(), 12u);
  EXPECT_EQ(kept.rgb[5], 0x00ABCDEFu);
  s.SetTarget(4, 3, true);  // a resize draws again, from the kept frame
  s.Draw(c.target.data(), 4);
  EXPECT_EQ(c.target[5], 0x00ABCDEFu);
}

TEST(PictureScaler, BarsAreBlackAndANewTargetOrFrameSizeDrawsAllAgain) {
  // 4 x 3 (4:3) into 8 x 3: the picture 4 wide in the middle, bars of 2 each side.
  Canvas c(4, 3, 8, 3);
  std::fill(c.frame_pixels.begin(), c.frame_pixels.end(), 0x00FFFFFFu);
  PictureScaler s;
  s.SetTarget(8, 3, false);
  s.Take(c.View());
  EXPECT_EQ(s.Draw(c.target.data(), 8), (std::vector<RowBand>{{0, 3}}));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(c.target[static_cast<std::size_t>(y * 8 + x)], (x >= 2 && x < 6) ? 0xFFFFFFu : 0u)
          << x << "," << y;

  s.SetTarget(8, 3, false);
  EXPECT_EQ(s.Draw(c.target.data(), 8), (std::vector<RowBand>{{0, 3}})) << "new target";

  Canvas wider(8, 6, 8, 6);
  s.SetTarget(8, 6, false);
  EXPECT_TRUE(s.Take(wider.View()));
  EXPECT_EQ(s.Draw(wider.target.data(), 8), (std::vector<RowBand>{{0, 6}})) << "new frame size";
}

TEST(PictureScaler, SmoothScalingWeighsNeighboursAndCopiesRepeatedRows) {
  // A 4 x 3 frame, two black columns and two coloured ones, doubled both ways. A target
  // pixel's centre lies between two frame pixels' centres, a quarter or three quarters of
  // the way: target columns 3 and 4 mix the black with the colour.
  Canvas c(4, 3, 8, 6);
  for (int y = 0; y < 3; ++y) {
    c.At(0, y) = c.At(1, y) = 0;
    c.At(2, y) = c.At(3, y) = 0x00FF80FF;
  }
  PictureScaler s;
  s.SetTarget(8, 6, true);
  s.Take(c.View());
  s.Draw(c.target.data(), 8);
  const std::uint32_t row[8] = {0,          0,          0,          0x003F203F,
                                0x00BF60BF, 0x00FF80FF, 0x00FF80FF, 0x00FF80FF};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(c.target[static_cast<std::size_t>(y * 8 + x)], row[x]) << x << "," << y;

  // Target rows 1 to 4 lie between frame rows 0/1 and 1/2, rows 0 and 5 on frame rows 0
  // and 2 alone: a change in frame row 1 reaches rows 1 to 4, which were copies of equal
  // rows so far and now mix (rows by halves: a quarter of 0xFF is 0x40, three are 0xC0).
  c.At(0, 1) = 0x00FFFFFF;
  c.unchanged = {1, 0, 1};
  s.Take(c.View());
  EXPECT_EQ(s.Draw(c.target.data(), 8), (std::vector<RowBand>{{1, 4}}));
  const std::uint32_t column0[6] = {0, 0x00404040, 0x00C0C0C0, 0x00C0C0C0, 0x00404040, 0};
  for (int y = 0; y < 6; ++y) EXPECT_EQ(c.target[static_cast<std::size_t>(y * 8)], column0[y]) << y;
}

}  // namespace
}  // namespace qor::frontend
