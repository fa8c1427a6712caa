// The intro's program on a machine that is set up: built, started, and run to its end or
// until the host stops the machine. Shared by every front end.
#pragma once

#include <functional>

namespace qor {
class Program;
}
namespace qor::platform {
class Machine;
}

namespace qor::frontend {

// Returns the program's own exit code, or kExitTimeLimit / kExitReboot / kExitStopped
// when the machine was stopped ("time limit", "reboot", anything else). `begun`, when
// given, is handed the program once it is built, before it starts: a front end that tells
// where the show stands reads its state while it runs (never after RunProgram returns).
int RunProgram(platform::Machine& m, const std::function<void(const Program&)>& begun = {});

}  // namespace qor::frontend
