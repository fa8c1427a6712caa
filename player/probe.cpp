#include "player/probe.h"

#include "control/program.h"

namespace qor {

BlasterProbe::BlasterProbe(Program& p) : p_(p) {}

}  // namespace qor
