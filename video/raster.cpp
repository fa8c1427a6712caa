#include "video/raster.h"

#include "control/program.h"

namespace qor {

Raster::Raster(Program& p) : p_(p) {}

}  // namespace qor
