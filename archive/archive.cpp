#include "archive/archive.h"

#include "control/program.h"

namespace qor {

Archive::Archive(Program& p) : p_(p) {}

}  // namespace qor
