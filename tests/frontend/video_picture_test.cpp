// A video picture of a shape other than 4:3 keeps the display at 4:3: the picture as large
// as fits, centred, with black bars beside it or above and below.
#include "frontend/record/video_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qor::frontend {
namespace {

TEST(VideoPicture, OtherShapesKeep4To3WithBlackBars) {
  std::vector<std::uint32_t> white(640 * 400, 0xFFFFFF);
  platform::FrameView frame;
  frame.width = 640;
  frame.height = 400;
  frame.rgb = white;
  struct Case {
    int w, h;
    int left, top;  // where the 4:3 picture starts
    int inner_w, inner_h;
  };
  const Case cases[] = {
      {1920, 1080, 240, 0, 1440, 1080},  // 16:9: bars left and right
      {1080, 1080, 0, 134, 1080, 810},   // square: bars above and below
      {1440, 1080, 0, 0, 1440, 1080},    // 4:3 fills it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    for (PictureFormat format : {PictureFormat::kYuv420, PictureFormat::kBgr0}) {
      VideoPicture maker(c.w, c.h, format);
      std::vector<std::uint8_t> out(maker.Bytes(), 0x55);
      maker.Make(frame, out.data());
      // One plane's value at (x, y): luma, or the green byte of bgr0.
      auto at = [&](int x, int y) {
        const std::size_t i = static_cast<std::size_t>(y) * c.w + x;
        return format == PictureFormat::kYuv420 ? out[i] : out[4 * i + 1];
      };
      const std::uint8_t black = format == PictureFormat::kYuv420 ? 16 : 0;
      const std::uint8_t lit = format == PictureFormat::kYuv420 ? 235 : 255;
      for (int y = 0; y < c.h; y += 7) {
        for (int x = 0; x < c.w; x += 5) {
          const bool inside =
              x >= c.left && x < c.left + c.inner_w && y >= c.top && y < c.top + c.inner_h;
          ASSERT_EQ(at(x, y), inside ? lit : black) << x << "," << y;
        }
      }
      if (format == PictureFormat::kYuv420) {
        // The bars carry no colour either.
        const std::size_t luma = static_cast<std::size_t>(c.w) * c.h;
        for (std::size_t i = luma; i < out.size(); ++i) ASSERT_EQ(out[i], 128) << i;
      }
    }
  }
}

}  // namespace
}  // namespace qor::frontend
