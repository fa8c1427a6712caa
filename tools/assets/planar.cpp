#include "tools/assets/planar.h"

namespace qor::assets {

std::vector<std::uint8_t> ToPlanar(const std::vector<std::uint8_t>& chunky) {
  std::vector<std::uint8_t> planar(kScreenBytes, 0);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      planar[PlanarOffset(x, y)] = chunky[static_cast<std::size_t>(y * kScreenWidth + x)];
  return planar;
}

std::vector<std::uint8_t> FromPlanar(const std::vector<std::uint8_t>& planar) {
  std::vector<std::uint8_t> chunky(kScreenBytes, 0);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      chunky[static_cast<std::size_t>(y * kScreenWidth + x)] = planar[PlanarOffset(x, y)];
  return chunky;
}

}  // namespace qor::assets
