#include "video/main_part.h"

#include "control/program.h"

namespace qor {

MainPart::MainPart(Program& p) : p_(p) {}

}  // namespace qor
