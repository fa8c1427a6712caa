#include "frontend/window_display.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qor::frontend
