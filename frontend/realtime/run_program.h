// The intro's program on a machine that is set up: built, started, and run to its end or
// until the host stops the machine. Shared by every front end.
#pragma once

namespace qor::platform {
class Machine;
}

namespace qor::frontend {

// Returns the program's own exit code, or kExitTimeLimit / kExitReboot / kExitStopped
// when the machine was stopped ("time limit", "reboot", anything else); `stopped`, when
// given, says which of the two it was. After a stop the machine stands as the program
// left it in mid-show, its vectors and its timer still set for handlers that are gone:
// a front end shows what it last showed and does not run the machine on.
int RunProgram(platform::Machine& m, bool* stopped = nullptr);

}  // namespace qor::frontend
