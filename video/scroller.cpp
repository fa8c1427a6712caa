#include "video/scroller.h"

#include "control/program.h"

namespace qor {

Scroller::Scroller(Program& p) : p_(p) {}

}  // namespace qor
