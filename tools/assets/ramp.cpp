#include "tools/assets/ramp.h"

#include <algorithm>
#include <cmath>

namespace qor::assets {

Palette Ramp(int count, const std::vector<std::pair<double, Dac>>& keys) {
  Palette out;
  for (int i = 0; i < count; ++i) {
    const double t = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1);
    std::size_t k = 0;
    while (k + 2 < keys.size() && t > keys[k + 1].first) ++k;
    const auto& [t0, a] = keys[k];
    const auto& [t1, b] = keys[k + 1];
    const double f = t1 > t0 ? std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : 0.0;
    auto mix = [f](int x, int y) {
      return static_cast<std::uint8_t>(std::lround(x + (y - x) * f));
    };
    out.push_back({mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)});
  }
  return out;
}

}  // namespace qor::assets
