#include "control/control.h"

#include "control/program.h"
#include "platform/dos.h"

namespace qor {

Control::Control(Program& p) : p_(p) {}

void Control::ProgramStart() { p_.m.dos().Exit(0); }

}  // namespace qor
