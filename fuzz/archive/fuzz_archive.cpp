// One input is a whole archive (base offset 0): the program reads its directory, then
// loads every entry into a destination with guard bytes around it. No input may crash,
// write outside the destination, or leave a DOS block allocated.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

#include "archive/unpack.h"
#include "control/program.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "testkit/fixtures.h"

namespace {

constexpr std::uint16_t kGuardSeg = 0x3000;
constexpr std::uint16_t kDestSeg = 0x3010;  // 256 guard bytes below
constexpr std::uint32_t kLimit = 0x8000;    // and guard bytes behind the caller's limit
constexpr std::uint8_t kGuard = 0xA5;

struct HostSource {
  const std::uint8_t* p;
  std::uint8_t At(std::uint32_t i) const { return p[i]; }
};
struct HostSink {
  std::vector<std::uint8_t>& v;
  std::uint8_t Get(std::uint32_t i) const { return v.at(i); }
  void Put(std::uint32_t i, std::uint8_t b) { v.at(i) = b; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qor;
  // The decoder alone, on the raw bytes, with an exact output bound.
  std::vector<std::uint8_t> out(4096);
  HostSink sink{out};
  unpack::Unpack(HostSource{data}, static_cast<std::uint32_t>(size), sink, 4096);

  testkit::TempDir dir;
  {
    std::ofstream f(dir.path() / "!QOR.EXE", std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platform::MachineConfig config;
  config.dos_dir = dir.path();
  platform::Machine m(config);
  Program p(m);
  p.archive.ArchiveBaseOffset = 0;
  try {
    p.archive.OpenArchive();
  } catch (const platform::ProgramExit&) {
    return 0;
  }
  const std::uint16_t free_before = m.dos().Allocate(0xFFFF).largest;
  m.mem().Fill(platform::FarPtr{kGuardSeg, 0}, 0x10000, kGuard);
  for (const auto& e : p.archive.ArchiveDirectory.Slots) {
    p.archive.LoadFailed = 0;
    p.archive.LoadResource(e.NameView(), platform::FarPtr{kDestSeg, 0}, kLimit);
    p.archive.ResourceFileOffset(e.NameView());
  }
  for (std::uint32_t i = 0; i < 0x100; ++i) {
    if (m.mem().Read8(kGuardSeg, static_cast<std::uint16_t>(i)) != kGuard) __builtin_trap();
  }
  for (std::uint32_t i = 0x100 + kLimit; i < 0x10000; ++i) {
    if (m.mem().Read8(kGuardSeg, static_cast<std::uint16_t>(i)) != kGuard) __builtin_trap();
  }
  if (m.dos().Allocate(0xFFFF).largest != free_before) __builtin_trap();
  return 0;
}
