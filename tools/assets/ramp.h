// Colour ramps: palettes interpolated between key colours.
#pragma once

#include <utility>
#include <vector>

#include "tools/assets/palette_file.h"

namespace qor::assets {

// `count` colours through the keys (position 0..1, colour); positions ascending, first 0,
// last 1.
Palette Ramp(int count, const std::vector<std::pair<double, Dac>>& keys);

}  // namespace qor::assets
