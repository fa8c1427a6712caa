// A silent four-channel module ("M.K." layout, one empty pattern, no samples): the music
// resource of a build made before the intro's own module exists.
#pragma once

#include <cstdint>
#include <vector>

namespace qor::assets {

std::vector<std::uint8_t> SilentModule();

}  // namespace qor::assets
