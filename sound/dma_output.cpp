#include "sound/dma_output.h"

#include "control/program.h"

namespace qor {

DmaOutput::DmaOutput(Program& p) : p_(p) {}

}  // namespace qor
