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

// What a front end may follow of one run. `begun`, when given, is handed the program once
// it is built, before it starts: a front end that tells where the show stands reads its
// state while it runs (never after RunProgram returns). `stopped` says, afterwards,
// whether the host stopped the machine: the machine then stands as the program left it
// in mid-show, its vectors and its timer still set for handlers that are gone, so a
// front end shows what it last showed and does not run the machine on.
struct ProgramWatch {
  std::function<void(const Program&)> begun;
  bool stopped = false;
};

// Returns the program's own exit code, or kExitTimeLimit / kExitReboot / kExitStopped
// when the machine was stopped ("time limit", "reboot", anything else).
int RunProgram(platform::Machine& m, ProgramWatch* watch = nullptr);

}  // namespace qor::frontend
