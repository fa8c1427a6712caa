#include "testkit/program_rig.h"

#include <fstream>
#include <stdexcept>

namespace qor::testkit {

ProgramRig::ProgramRig(platform::MachineConfig config) {
  config.dos_dir = dir.path();
  machine = std::make_unique<platform::Machine>(config);
  program = std::make_unique<Program>(*machine);
}

void ProgramRig::WriteFile(const std::string& name, std::span<const std::uint8_t> bytes) const {
  std::ofstream f(dir.path() / name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + (dir.path() / name).string());
}

}  // namespace qor::testkit
