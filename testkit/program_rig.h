// A fresh machine and program over a DOS folder of their own: what most tests start from.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "control/program.h"
#include "platform/config.h"
#include "platform/machine.h"
#include "testkit/fixtures.h"

namespace qor::testkit {

class ProgramRig {
 public:
  // `config.dos_dir` is replaced by the rig's own folder.
  explicit ProgramRig(platform::MachineConfig config = {});

  // Creates or replaces a file in the DOS folder.
  void WriteFile(const std::string& name, std::span<const std::uint8_t> bytes) const;

  TempDir dir;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<Program> program;
};

}  // namespace qor::testkit
