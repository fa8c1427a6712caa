#include "tools/assets/placeholder_module.h"

#include <cstring>

namespace qor::assets {

std::vector<std::uint8_t> SilentModule() {
  constexpr std::size_t kHeader = 1084, kPattern = 1024;
  std::vector<std::uint8_t> mod(kHeader + kPattern, 0);
  std::memcpy(mod.data(), "silence", 7);
  mod[950] = 1;    // song length
  mod[951] = 127;  // restart position, as trackers of the time wrote it
  // Order table all zero: every song position plays the one empty pattern.
  std::memcpy(mod.data() + 1080, "M.K.", 4);
  return mod;
}

}  // namespace qor::assets
