// What kind of PC to build: the settings a user or a test chooses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor::platform {

enum class CpuClass { k8086, k80286, k80386 };

enum class BlasterModel { kNone, kSb2, kPro, kSb16 };

struct BlasterConfig {
  BlasterModel model = BlasterModel::kPro;
  std::uint16_t port = 0x220;
  int irq = 7;
};

struct MachineConfig {
  CpuClass cpu = CpuClass::k80386;
  std::uint32_t conventional_kb = 640;
  bool vga = true;
  bool ems = false;
  BlasterConfig blaster;
  // Host folder that serves as the DOS current directory.
  std::filesystem::path dos_dir = ".";
  // Command-line parameters as DOS hands them to the program.
  std::vector<std::string> params;
};

// Parses "none", "sb2:220:5", "pro:220:7", "sb16:240:10". Returns nothing when malformed.
std::optional<BlasterConfig> ParseBlasterArg(const std::string& text);

}  // namespace qor::platform
