// What kind of PC to build: the settings a user or a test chooses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor::platform {

enum class CpuClass { k8086, k80286, k80386, k80486 };

// The processor: its class and its clock in whole MHz (0: the class's usual clock).
struct CpuConfig {
  CpuClass cls = CpuClass::k80386;
  int mhz = 0;
};
// The clock a class usually ran at: 4.77 MHz is taken as 5 for the 8086 (which the
// intro refuses before anything is timed), 12 for the 80286, 33 for the 80386, 66 for the
// 80486 (the DX2).
int UsualMhz(CpuClass c);
constexpr int kMinCpuMhz = 1;
constexpr int kMaxCpuMhz = 200;

enum class BlasterModel { kNone, kSb2, kPro, kSb16 };

struct BlasterConfig {
  BlasterModel model = BlasterModel::kPro;
  std::uint16_t port = 0x220;
  int irq = 7;
};

struct MachineConfig {
  CpuClass cpu = CpuClass::k80386;
  int cpu_mhz = 0;  // 0: the class's usual clock (UsualMhz)
  // false: an ideal processor, whose work and video memory accesses take no time; only
  // port accesses and waits move the clock. For tests of a device or of the program's
  // logic on their own.
  bool timed_work = true;
  std::uint32_t conventional_kb = 640;
  bool vga = true;
  bool ems = false;
  BlasterConfig blaster;
  // Host folder that serves as the DOS current directory.
  std::filesystem::path dos_dir = ".";
  // Command-line parameters as DOS hands them to the program.
  std::vector<std::string> params;
};

// Parses "8086", "286", "386" or "486", each with an optional ":MHZ" (1 to 200).
// Returns nothing when malformed.
std::optional<CpuConfig> ParseCpuArg(const std::string& text);
// "386 at 33 MHz".
std::string CpuName(CpuClass c, int mhz);

// Parses "none", "sb2:220:5", "pro:220:7", "sb16:240:10". Returns nothing when malformed.
std::optional<BlasterConfig> ParseBlasterArg(const std::string& text);

}  // namespace qor::platform
