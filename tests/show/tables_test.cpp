// The show's computed tables and the per-frame steps that read them.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/show/show_rig.h"

namespace qor::show_test {
namespace {

TEST(ShowTables, TitleWaveHoldsItsFortyValuesTwice) {
  ShowRig rig(std::nullopt);
  auto& t = rig.p.title;
  t.BuildTitleWave();
  const std::array<std::uint8_t, 40> expected = {2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                                 3, 3, 3, 3, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2};
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(t.TitleWave[i], expected[i]) << "entry " << i;
    EXPECT_EQ(t.TitleWave[i + 40], expected[i]) << "entry " << i + 40;
  }
  EXPECT_EQ(std::accumulate(expected.begin(), expected.end(), 0), 80);
}

TEST(ShowTables, PathEntriesAndRanges) {
  ShowRig rig(std::nullopt);
  auto& path = rig.p.path;
  path.BuildPathTables();
  struct Entry {
    std::size_t i;
    std::uint16_t x, y;
  };
  for (Entry e : {Entry{0, 656, 233}, Entry{1, 662, 233}, Entry{50, 870, 194}, Entry{150, 628, 167},
                  Entry{300, 648, 100}, Entry{599, 650, 233}}) {
    EXPECT_EQ(path.PathX[e.i], e.x) << "PathX[" << e.i << "]";
    EXPECT_EQ(path.PathY[e.i], e.y) << "PathY[" << e.i << "]";
  }
  EXPECT_EQ(path.PathX[600], path.PathX[0]);
  EXPECT_EQ(path.PathY[600], path.PathY[0]);
  auto [xmin, xmax] = std::minmax_element(path.PathX.begin(), path.PathX.end());
  auto [ymin, ymax] = std::minmax_element(path.PathY.begin(), path.PathY.end());
  EXPECT_EQ(*xmin, 422);
  EXPECT_EQ(*xmax, 878);
  EXPECT_EQ(*ymin, 100);
  EXPECT_EQ(*ymax, 233);
}

TEST(ShowTables, WaterWaveIsOneFromSevenToThirtyThree) {
  ShowRig rig(std::nullopt);
  auto& path = rig.p.path;
  path.BuildPathTables();
  for (std::size_t i = 0; i < 80; ++i) {
    std::size_t k = i % 40;
    EXPECT_EQ(path.WaterWave[i], (k >= 6 && k <= 32) ? 1 : 0) << "entry " << i;
  }
}

TEST(ShowTables, RasterCountsFromTheMeasuredTime) {
  struct Case {
    std::uint16_t elapsed, split, top;
  };
  // The top period is (34048 - E - 2000) / 2 in 16-bit arithmetic: a split too late for
  // the frame wraps to almost a full count.
  for (Case c : {Case{26800, 13400, 2624}, Case{24000, 12000, 4024}, Case{26801, 13400, 2623},
                 Case{33000, 16500, 32292}}) {
    auto counts = Raster::CountsFromElapsed(c.elapsed);
    EXPECT_EQ(counts.split, c.split) << "E = " << c.elapsed;
    EXPECT_EQ(counts.top, c.top) << "E = " << c.elapsed;
  }
}

TEST(ShowSteps, AdvancePathWrapsAndSetsStartAndPanning) {
  ShowRig rig(std::nullopt);
  auto& path = rig.p.path;
  auto& raster = rig.p.raster;
  path.BuildPathTables();
  path.PathX[0] = 878;
  path.PathY[0] = 100;
  path.PathIndex = 599;
  path.AdvancePath();
  EXPECT_EQ(path.PathIndex, 0);
  EXPECT_EQ(raster.ViewStart, 16219);
  EXPECT_EQ(raster.ViewPan, 4);
  path.AdvancePath();  // entry 1: (662, 233)
  EXPECT_EQ(raster.ViewStart, 233 * 160 + 662 / 4);
  EXPECT_EQ(raster.ViewPan, 4);
}

TEST(ShowSteps, AdvanceWaterWrapsAndShiftsThePattern) {
  ShowRig rig(std::nullopt);
  auto& path = rig.p.path;
  path.BuildPathTables();
  path.WaterPhase = 40;
  path.AdvanceWater();
  EXPECT_EQ(path.WaterPhase, 0);
  for (std::size_t k = 0; k <= 40; ++k)
    EXPECT_EQ(path.WaterTable[k], (k >= 7 && k <= 33) ? 1 : 0) << "entry " << k;
  path.AdvanceWater();
  EXPECT_EQ(path.WaterTable[0], 0);
  EXPECT_EQ(path.WaterTable[6], 1);  // the pattern moved up by one entry
  EXPECT_EQ(path.WaterTable[33], 0);
}

TEST(ShowSteps, SetFadedPaletteCutsComponentsToTheLevel) {
  ShowRig rig(std::nullopt);
  auto& raster = rig.p.raster;
  raster.PendingPalette.fill(99);
  const std::array<std::uint8_t, 6> source = {0, 10, 20, 30, 63, 5};
  raster.SetFadedPalette(20, 5, source);
  EXPECT_EQ(
      (std::vector<std::uint8_t>(raster.PendingPalette.begin(), raster.PendingPalette.begin() + 6)),
      (std::vector<std::uint8_t>{0, 10, 20, 20, 20, 99}));
  raster.SetFadedPalette(64, 6, source);
  EXPECT_EQ(raster.PendingPalette[4], 63);
}

}  // namespace
}  // namespace qor::show_test
