#include "setup/setup.h"

#include "control/program.h"

namespace qor {

Setup::Setup(Program& p) : p_(p) {}

}  // namespace qor
