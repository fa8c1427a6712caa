// One archive from a fuzzer's input (base offset 0): the decoder alone on the raw bytes,
// then the program's directory read, every entry loaded on its own into a destination of
// 64000 bytes, and then every entry loaded behind the one before into one block of the
// frame sequence's size, as the sequence loads its pieces. Guard bytes surround both; no
// input may write outside the destination or past the block, or leave a DOS block
// allocated or the DOS memory chain broken. A directory that cannot be read ends the
// program with exit code 0.
#pragma once

#include <string>
#include <vector>

#include "archive/unpack.h"
#include "fuzz/fuzz_rig.h"
#include "platform/dos.h"
#include "platform/text_layer.h"
#include "video/frame_sequence.h"

namespace qor::fuzz {

struct ArchiveOutcome {
  bool exited = false;  // the directory read ended the program
  int exit_code = 0;
  int entries = 0;
  int failed_loads = 0;  // entries whose load on its own set LoadFailed
  std::string fault;
};

inline ArchiveOutcome RunArchiveCase(const std::uint8_t* data, std::size_t size) {
  // Linear layout of the guarded stretch: 256 guard bytes, the single destination, guard
  // bytes up to the block, the block, guard bytes up to the end of conventional memory.
  constexpr std::uint32_t kGuardFrom = 0x30000;
  constexpr std::uint16_t kDestSeg = 0x3010;
  constexpr std::uint32_t kDestBytes = 64000;
  constexpr std::uint16_t kBlockSeg = 0x4000;
  constexpr std::uint32_t kBlockBytes = FrameSequence::FrameBlockParagraphs * 16u;
  constexpr std::uint32_t kGuardTo = 0xA0000;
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
  std::uint8_t* ram = rig.m.mem().Ram();
  std::fill(ram + kGuardFrom, ram + kGuardTo, kGuard);
  const std::size_t count = std::min<std::size_t>(archive.ArchiveDirectory.Count, 12);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& e = archive.ArchiveDirectory.Slots[i];
    archive.LoadFailed = 0;
    archive.LoadResource(e.NameView(), platform::FarPtr{kDestSeg, 0}, kDestBytes);
    archive.ResourceFileOffset(e.NameView());
    ++out.entries;
    if (archive.LoadFailed) ++out.failed_loads;
  }
  archive.LoadFailed = 0;
  archive.SetNextLoadAddress(kBlockSeg, 0, kBlockBytes);
  for (std::size_t i = 0; i < count && archive.LoadFailed == 0; ++i) {
    archive.LoadResourceAtNext(archive.ArchiveDirectory.Slots[i].NameView());
  }
  auto guarded = [&](std::uint32_t from, std::uint32_t to) {
    return std::all_of(ram + from, ram + to, [](std::uint8_t b) { return b == kGuard; });
  };
  const std::uint32_t dest = kDestSeg * 16u, block = kBlockSeg * 16u;
  if (!guarded(kGuardFrom, dest) || !guarded(dest + kDestBytes, block)) {
    out.fault = "load wrote outside its destination";
  } else if (!guarded(block + kBlockBytes, kGuardTo)) {
    out.fault = "loads one behind the other wrote past their block";
  }
  if (rig.m.dos().Chain().empty()) out.fault = "the DOS memory chain is broken";
  if (rig.m.dos().Allocate(0xFFFF).largest != free_before) out.fault = "DOS blocks left allocated";
  return out;
}

}  // namespace qor::fuzz
