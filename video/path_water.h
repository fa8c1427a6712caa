// The picture's path over the virtual screen of the main part, and the water ripple of
// the lower window. All tables are computed once, before the title.
#pragma once

#include <array>
#include <cstdint>

namespace qor {

class Program;

class PathWater {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;

  static constexpr u16 PathLength = 600;  // frames per round of the path

  explicit PathWater(Program& p);

  // Entry i belongs to the angle t = 1.2 (i + 1) degrees; entry 600 equals entry 0.
  std::array<u16, 601> PathX{};
  std::array<u16, 601> PathY{};
  u16 PathIndex = 0;  // the entry shown in the next frame, 0..599
  // round(sin(4.5 (i + 1) degrees)) for i = 0..39, then the same again.
  std::array<u8, 80> WaterWave{};
  u8 WaterPhase = 0;  // 0..40
  // Entry 0 is 0; entry k = WaterWave[WaterPhase + k - 1]. Entries 0..36 are used.
  std::array<u8, 41> WaterTable{};

  void BuildPathTables();
  // After the top of the frame: the next path entry becomes the upper window's start
  // address and pixel panning, written at the next top of frame.
  void AdvancePath();
  void AdvanceWater();
  // At the split, inside the raster interrupt: repeats single rows of the lower window
  // in the pattern of WaterTable (speed mode 1 only).
  void WaterEffect();

 private:
  Program& p_;
};

}  // namespace qor
