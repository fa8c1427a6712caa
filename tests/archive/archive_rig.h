// A fresh machine and program over a DOS folder holding a program file of the test's own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/program.h"
#include "platform/machine.h"
#include "testkit/fixtures.h"
#include "tools/qorpack/archive_file.h"
#include "tools/qorpack/manifest.h"

namespace qor::testing {

using Bytes = std::vector<std::uint8_t>;

class ArchiveRig {
 public:
  // `file` is written as !QOR.EXE unless it is nothing.
  explicit ArchiveRig(const std::optional<Bytes>& file, std::vector<std::string> params = {}) {
    platform::MachineConfig config;
    config.dos_dir = dir_.path();
    config.params = std::move(params);
    if (file) pack::WriteFileBytes(dir_.path() / "!QOR.EXE", *file);
    machine = std::make_unique<platform::Machine>(config);
    program = std::make_unique<Program>(*machine);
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
  std::string Row(int row, int width = 80) {
    std::string s;
    for (int col = 0; col < width; ++col) {
      s += static_cast<char>(
          mem().Read8(0xB800, static_cast<std::uint16_t>(((row - 1) * 80 + col) * 2)));
    }
    return s;
  }
  std::uint8_t Attr(int row, int col) {
    return mem().Read8(0xB800, static_cast<std::uint16_t>(((row - 1) * 80 + col - 1) * 2 + 1));
  }

 private:
  testkit::TempDir dir_;

 public:
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<Program> program;
};

}  // namespace qor::testing
