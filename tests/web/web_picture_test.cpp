#include "web/web_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace qor::web {
namespace {

constexpr int kW = 4, kH = 3;

struct Frame {
  std::vector<std::uint32_t> rgb = std::vector<std::uint32_t>(kW * kH, 0x000000);
  std::vector<std::uint8_t> unchanged;
  platform::FrameView View(std::int64_t number, int width = kW, int height = kH) const {
    platform::FrameView f;
    f.number = number;
    f.width = width;
    f.height = height;
    f.rgb = rgb;
    f.unchanged = unchanged;
    return f;
  }
};

std::vector<std::uint8_t> Pixel(const WebPicture& p, int x, int y) {
  const std::uint8_t* at = p.Rgba() + (static_cast<std::size_t>(y) * p.Width() + x) * 4;
  return {at, at + 4};
}

TEST(WebPicture, PixelsBecomeOpaqueRgbaBytes) {
  Frame f;
  f.rgb[0] = 0x123456;
  f.rgb[kW * 2 + 3] = 0xFF0080;
  WebPicture p;
  p.Take(f.View(0));
  EXPECT_EQ(p.Width(), kW);
  EXPECT_EQ(p.Height(), kH);
  EXPECT_EQ(Pixel(p, 0, 0), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0xFF}));
  EXPECT_EQ(Pixel(p, 3, 2), (std::vector<std::uint8_t>{0xFF, 0x00, 0x80, 0xFF}));
  EXPECT_EQ(Pixel(p, 1, 1), (std::vector<std::uint8_t>{0, 0, 0, 0xFF}));
}

TEST(WebPicture, ChangedRowsAreTheOnesThatDiffer) {
  Frame f;
  WebPicture p;
  p.Take(f.View(0));
  EXPECT_EQ(p.FirstChanged(), 0);  // a new picture: every row
  EXPECT_EQ(p.EndChanged(), kH);
  p.MarkShown();
  p.Take(f.View(1));
  EXPECT_EQ(p.FirstChanged(), p.EndChanged());  // the same pixels: nothing to show
  f.rgb[kW * 1 + 2] = 0x010101;
  p.Take(f.View(2));
  EXPECT_EQ(p.FirstChanged(), 1);
  EXPECT_EQ(p.EndChanged(), 2);
  // Changes add up until the picture is shown.
  f.rgb[kW * 2] = 0x020202;
  p.Take(f.View(3));
  EXPECT_EQ(p.FirstChanged(), 1);
  EXPECT_EQ(p.EndChanged(), 3);
}

TEST(WebPicture, RowsTheCardKeptAreSkippedOnlyAfterTheFrameHeld) {
  Frame f;
  WebPicture p;
  p.Take(f.View(10));
  p.MarkShown();
  // Row 0 changed, but the card says it is as in frame 10: kept as it is.
  f.rgb[0] = 0xABCDEF;
  f.unchanged = {1, 0, 0};
  p.Take(f.View(11));
  EXPECT_EQ(Pixel(p, 0, 0)[0], 0);
  EXPECT_EQ(p.FirstChanged(), p.EndChanged());
  // Frame 13 follows frame 12, which the picture never saw: the word of the card is
  // about a frame it does not hold, so the row is converted.
  p.Take(f.View(13));
  EXPECT_EQ(Pixel(p, 0, 0)[0], 0xAB);
  EXPECT_EQ(p.FirstChanged(), 0);
}

TEST(WebPicture, ANewSizeStartsAfreshAndAFrameWithoutPixelsKeepsThePicture) {
  Frame f;
  f.rgb[0] = 0x112233;
  WebPicture p;
  p.Take(f.View(0));
  p.MarkShown();
  std::vector<std::uint32_t> wide(6 * 2, 0x445566);
  platform::FrameView v;
  v.number = 1;
  v.width = 6;
  v.height = 2;
  v.rgb = wide;
  v.unchanged = std::vector<std::uint8_t>(2, 1);  // not about a picture of this size
  p.Take(v);
  EXPECT_EQ(p.Width(), 6);
  EXPECT_EQ(Pixel(p, 5, 1), (std::vector<std::uint8_t>{0x44, 0x55, 0x66, 0xFF}));
  EXPECT_EQ(p.FirstChanged(), 0);
  EXPECT_EQ(p.EndChanged(), 2);
  p.MarkShown();
  platform::FrameView empty;
  empty.number = 2;
  empty.width = 6;
  empty.height = 2;
  p.Take(empty);
  EXPECT_EQ(p.Number(), 1);
  EXPECT_EQ(Pixel(p, 5, 1)[0], 0x44);
  EXPECT_EQ(p.FirstChanged(), p.EndChanged());
}

}  // namespace
}  // namespace qor::web
