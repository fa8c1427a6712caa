// The sampling rasteriser the animation is drawn with: which face each sample sees
// (nearest first, faces turned away never), how much of a pixel an edge covers, and that
// the point it reports on a slanted face is the one seen through the sample.
#include <gtest/gtest.h>

#include "tools/assets/planar.h"
#include "tools/assets/raster3d.h"

namespace qor::assets {
namespace {

constexpr int kGrid = 4;

const SurfaceSample& SampleAt(const std::vector<SurfaceSample>& s, int x, int y, int i) {
  return s[static_cast<std::size_t>((y * kScreenWidth + x) * kGrid * kGrid + i)];
}

int Covered(const std::vector<SurfaceSample>& s, int x, int y) {
  int n = 0;
  for (int i = 0; i < kGrid * kGrid; ++i) n += SampleAt(s, x, y, i).triangle >= 0;
  return n;
}

// A camera whose screen x is 160 + 100 x and screen y 100 - 100 y / 1.2 on the plane z = 0.
Camera Flat() {
  Camera cam;
  cam.focal = 100;
  return cam;
}

TEST(Raster, NearestFaceWinsAndFacesTurnedAwayAreSkipped) {
  const Triangle near{{-1, -1, 0.5}, {1, -1, 0.5}, {0, 1, 0.5}, 1};
  const Triangle far{{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, 2};
  const Triangle away{{-1, -1, 1}, {0, 1, 1}, {1, -1, 1}, 3};  // clockwise from the eye
  for (const auto& tris : {std::vector<Triangle>{near, far, away}, {far, away, near}}) {
    const auto s = RenderSamples(tris, Flat(), kGrid);
    for (int i = 0; i < kGrid * kGrid; ++i) {
      const int t = SampleAt(s, 160, 100, i).triangle;
      ASSERT_GE(t, 0);
      EXPECT_EQ(tris[static_cast<std::size_t>(t)].material, 1);
    }
  }
  EXPECT_EQ(Covered(RenderSamples({away}, Flat(), kGrid), 160, 100), 0);
}

TEST(Raster, EdgesCoverTheirShareOfAPixel) {
  // The right edge at x = 0.005 runs down the middle of pixel column 160; the top edge at
  // screen y = 100.25 crosses row 100 a quarter down.
  const double top = -0.25 * 1.2 / 100;
  const Triangle t{{-1, -1, 0}, {0.005, -1, 0}, {0.005, top, 0}, 0};
  const Triangle u{{-1, -1, 0}, {0.005, top, 0}, {-1, top, 0}, 0};
  const auto s = RenderSamples({t, u}, Flat(), kGrid);
  EXPECT_EQ(Covered(s, 159, 101), 16);
  EXPECT_EQ(Covered(s, 160, 101), 8);
  EXPECT_EQ(Covered(s, 161, 101), 0);
  EXPECT_EQ(Covered(s, 159, 100), 12);
  EXPECT_EQ(Covered(s, 160, 100), 6);
}

TEST(Raster, PointOnASlantedFaceProjectsBackOntoItsSample) {
  // A face leaning far back: weights taken straight from the screen would miss the point
  // seen by up to several pixels.
  const Triangle t{{-1, -1, 1.5}, {1, -1, 1.5}, {0, 1, -3}, 0};
  Camera cam = Flat();
  const auto s = RenderSamples({t}, cam, kGrid);
  int checked = 0;
  for (int y = 40; y < 200; y += 7) {
    for (int x = 60; x < 260; x += 5) {
      for (int i = 0; i < kGrid * kGrid; ++i) {
        const SurfaceSample& h = SampleAt(s, x, y, i);
        if (h.triangle < 0) continue;
        const Vec3 p = t.a * (1 - h.u - h.v) + t.b * h.u + t.c * h.v;
        const double d = cam.distance - p.z;
        const double sx = cam.cx + cam.focal * cam.distance * p.x / d;
        const double sy = cam.cy - cam.focal * cam.distance * p.y / d / 1.2;
        EXPECT_NEAR(sx, x + (i % kGrid + 0.5) / kGrid, 1e-6);
        EXPECT_NEAR(sy, y + (i / kGrid + 0.5) / kGrid, 1e-6);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace qor::assets
