#include "video/path_water.h"

#include <cmath>
#include <numbers>

#include "control/program.h"

namespace qor {

namespace {
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
double SinDeg(double degrees) {
  return std::sin(degrees * kRadiansPerDegree);
}
double CosDeg(double degrees) {
  return std::cos(degrees * kRadiansPerDegree);
}
}  // namespace

PathWater::PathWater(Program& p) : p_(p) {}

void PathWater::BuildPathTables() {
  // The angles are running sums, as they were computed on the original machine; a
  // double's 53 bits give the same rounded entries as its 40-bit reals.
  double t = 0;
  for (std::size_t i = 0; i < PathX.size(); ++i) {
    t += 1.2;
    double x = 100 * SinDeg(1.5 * t) + 100 + 90 * SinDeg(t) + 90 + 80 * SinDeg(0.5 * t) + 80;
    double y = 100 * CosDeg(1.5 * t) + 100 + 100 * CosDeg(0.5 * t) + 100;
    PathX[i] = static_cast<u16>(std::lround(x) + 380);
    PathY[i] = static_cast<u16>(std::lround(y) / 3 + 100);
  }
  double a = 0;
  for (std::size_t i = 0; i < 40; ++i) {
    a += 4.5;
    WaterWave[i] = static_cast<u8>(std::lround(SinDeg(a)));
    WaterWave[i + 40] = WaterWave[i];
  }
}

void PathWater::AdvancePath() {
  if (++PathIndex > PathLength - 1) PathIndex = 0;
  u16 x = PathX[PathIndex];
  u16 y = PathY[PathIndex];
  p_.raster.ViewStart = static_cast<u16>(y * 160 + (x >> 2));
  p_.raster.ViewPan = static_cast<u8>((x & 3) * 2);
  p_.m.Charge(platform::Work::kPathStep);
}

void PathWater::AdvanceWater() {
  if (++WaterPhase > 40) WaterPhase = 0;
  for (std::size_t k = 1; k <= 40; ++k) WaterTable[k] = WaterWave[WaterPhase + k - 1];
  WaterTable[0] = 0;
  p_.m.Charge(platform::Work::kTableByte, 41);
}

// An Offset of 0 at a row end (every second scan line in the double-scanned mode) makes
// the next row repeat the one before; each entry takes two scan lines plus v repeated.
void PathWater::WaterEffect() {
  if (p_.control.SpeedMode != 1) return;
  for (std::size_t k = 0; k <= 36; ++k) {
    u8 v = WaterTable[k];
    p_.raster.WaitBlankingStarts(2);
    if (v != 0) {
      p_.raster.SetCrtcOffset(0);
      p_.raster.WaitBlankingStarts(v);
      p_.raster.SetCrtcOffset(0xB0);
    }
  }
}

}  // namespace qor
