#include "video/vga_layer.h"

#include "control/program.h"

namespace qor {

VgaLayer::VgaLayer(Program& p) : p_(p) {}

}  // namespace qor
