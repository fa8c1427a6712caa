// Exit codes of a run besides the program's own, the same for `qor` and the page.
#pragma once

namespace qor::frontend {

constexpr int kExitUsage = 2;        // the command line could not be read
constexpr int kExitHostError = 3;    // the host failed, or a recording cannot be written
constexpr int kExitTimeLimit = 124;  // --seconds ran out
constexpr int kExitReboot = 125;     // Ctrl+Alt+Del reached the BIOS: the machine reset
constexpr int kExitStopped = 130;    // stopped from the host (window closed, Ctrl+C)

}  // namespace qor::frontend
