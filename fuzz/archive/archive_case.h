// One archive from a fuzzer's input (base offset 0): the decoder alone on the raw bytes,
// then the program's directory read and every entry loaded into a destination with
// guard bytes around it. No input may write outside the destination or leave a DOS
// block allocated; a directory that cannot be read ends the program with exit code 0.
#pragma once

#include <string>
#include <vector>

#include "archive/unpack.h"
#include "fuzz/fuzz_rig.h"
#include "platform/dos.h"
#include "platform/text_layer.h"

namespace qor::fuzz {

struct ArchiveOutcome {
  bool exited = false;  // the directory read ended the program
  int exit_code = 0;
  int entries = 0;
  int failed_loads = 0;  // entries whose load set LoadFailed
  std::string fault;
};

inline ArchiveOutcome RunArchiveCase(const std::uint8_t* data, std::size_t size) {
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
  ArchiveOutcome out;
  std::vector<std::uint8_t> host(4096);
  HostSink sink{host};
  unpack::Unpack(HostSource{data}, static_cast<std::uint32_t>(size), sink, 4096);

  Rig rig;
  rig.WriteFile("!QOR.EXE", {data, size});
  auto& archive = rig.p.archive;
  archive.ArchiveBaseOffset = 0;
  try {
    archive.OpenArchive();
  } catch (const platform::ProgramExit& e) {
    out.exited = true;
    out.exit_code = e.code;
    return out;
  }
  const std::uint16_t free_before = rig.m.dos().Allocate(0xFFFF).largest;
  rig.m.mem().Fill(platform::FarPtr{kGuardSeg, 0}, 0x10000, kGuard);
  for (int i = 0; i < archive.ArchiveDirectory.Count && i < 12; ++i) {
    const auto& e = archive.ArchiveDirectory.Slots[static_cast<std::size_t>(i)];
    archive.LoadFailed = 0;
    archive.LoadResource(e.NameView(), platform::FarPtr{kDestSeg, 0}, kLimit);
    archive.ResourceFileOffset(e.NameView());
    ++out.entries;
    if (archive.LoadFailed) ++out.failed_loads;
  }
  for (std::uint32_t i = 0; i < 0x10000; ++i) {
    if (i >= 0x100 && i < 0x100 + kLimit) continue;
    if (rig.m.mem().Read8(kGuardSeg, static_cast<std::uint16_t>(i)) != kGuard) {
      out.fault = "load wrote outside its destination";
      break;
    }
  }
  if (rig.m.dos().Allocate(0xFFFF).largest != free_before) out.fault = "DOS blocks left allocated";
  return out;
}

}  // namespace qor::fuzz
