// The processor's figures of a run as `qor --cpu-stats` prints them (and the window's
// pacing figures show): for each stage of the show the share of each display frame that
// the intro's work took, mean and worst, and the frame in which the watchdog fired.
#pragma once

#include <string>

namespace qor::platform {
class Machine;
}

namespace qor::frontend {

std::string CpuStatsText(platform::Machine& m);

}  // namespace qor::frontend
