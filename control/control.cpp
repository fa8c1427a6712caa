#include "control/control.h"

#include "control/program.h"

namespace qor {

Control::Control(Program& p) : p_(p) {}

}  // namespace qor
