// The main picture's planar layout: four planes of 16000 bytes, plane p holding the pixels
// whose x mod 4 is p, 80 bytes a row, so that each plane can be copied into its own VGA
// bit plane row by row.
#pragma once

#include <cstdint>
#include <vector>

namespace qor::assets {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
inline constexpr int kPlaneBytes = kScreenBytes / 4;

// Offset of pixel (x, y) in the planar buffer.
constexpr int PlanarOffset(int x, int y) {
  return (x % 4) * kPlaneBytes + y * (kScreenWidth / 4) + x / 4;
}

// Row-by-row pixels (320 x 200) to the planar buffer and back.
std::vector<std::uint8_t> ToPlanar(const std::vector<std::uint8_t>& chunky);
std::vector<std::uint8_t> FromPlanar(const std::vector<std::uint8_t>& planar);

}  // namespace qor::assets
