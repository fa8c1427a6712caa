// A fresh machine and program over a DOS folder holding a program file of the test's own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/program.h"
#include "platform/machine.h"
#include "testkit/program_rig.h"
#include "testkit/text_screen.h"
#include "tools/qorpack/archive_file.h"
#include "tools/qorpack/manifest.h"

namespace qor::testing {

using Bytes = std::vector<std::uint8_t>;

class ArchiveRig : public testkit::ProgramRig {
 public:
  // `file` is written as !QOR.EXE unless it is nothing.
  explicit ArchiveRig(const std::optional<Bytes>& file, std::vector<std::string> params = {})
      : ProgramRig(WithParams(std::move(params))) {
    if (file) WriteFile("!QOR.EXE", *file);
  }

  Archive& archive() { return program->archive; }
  platform::Memory& mem() { return machine->mem(); }

  // Runs OpenArchive; the exit code when it ended the program.
  std::optional<int> Open() {
    try {
      archive().OpenArchive();
    } catch (const platform::ProgramExit& e) {
      return e.code;
    }
    return std::nullopt;
  }

  Bytes Read(platform::FarPtr at, std::size_t n) {
    Bytes b(n);
    mem().CopyOut(at, b);
    return b;
  }

  // Characters of a text screen row (1-based), and the attribute of one cell.
  std::string Row(int row, int width = 80) { return testkit::TextRow(*machine, row - 1, 0, width); }
  std::uint8_t Attr(int row, int col) { return testkit::TextAttr(*machine, row - 1, col - 1); }

 private:
  static platform::MachineConfig WithParams(std::vector<std::string> params) {
    platform::MachineConfig config;
    config.params = std::move(params);
    return config;
  }
};

}  // namespace qor::testing
