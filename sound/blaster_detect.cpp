#include "sound/blaster_detect.h"

#include "control/program.h"

namespace qor {

BlasterDetect::BlasterDetect(Program& p) : p_(p) {}

}  // namespace qor
