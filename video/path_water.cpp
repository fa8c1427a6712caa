#include "video/path_water.h"

#include "control/program.h"

namespace qor {

PathWater::PathWater(Program& p) : p_(p) {}

}  // namespace qor
