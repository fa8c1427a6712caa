// The intro's program on a machine that is set up: built, started, and run to its end or
// until the host stops the machine. Shared by every front end.
#pragma once

namespace qor::platform {
class Machine;
}

namespace qor::frontend {

// Returns the program's own exit code, or kExitTimeLimit / kExitReboot / kExitStopped
// when the machine was stopped ("time limit", "reboot", anything else).
int RunProgram(platform::Machine& m);

}  // namespace qor::frontend
