#include "frontend/cpu_stats.h"

#include <cstdio>

#include "platform/machine.h"

namespace qor::frontend {

std::string CpuStatsText(platform::Machine& m) {
  const platform::CpuMeter::Report& r = m.CpuFigures();
  std::string out = "qor: processor: " + platform::CpuName(m.Cpu(), m.CpuMhz());
  if (m.VirtualMode()) out += " in virtual-8086 mode";
  out += "; share of each display frame the intro's work took:\n";
  char line[200];
  for (const platform::CpuMeter::Stage& s : r.stages) {
    if (s.frames == 0) continue;
    std::snprintf(line, sizeof line,
                  "qor:   %-15s %6lld frames, mean %5.1f %%, worst %5.1f %% (frame %lld)",
                  s.name.c_str(), static_cast<long long>(s.frames), 100 * s.Mean(), 100 * s.worst,
                  static_cast<long long>(s.worst_frame));
    out += line;
    if (s.full > 0) out += ", " + std::to_string(s.full) + " without a wait";
    out += "\n";
  }
  for (const platform::CpuMeter::Event& e : r.events) {
    out += "qor: " + e.what + " fired in frame " + std::to_string(e.frame) + " (" + e.stage + ")\n";
  }
  return out;
}

}  // namespace qor::frontend
