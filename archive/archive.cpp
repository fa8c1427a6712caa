#include "archive/archive.h"

#include <algorithm>
#include <vector>

#include "control/program.h"
#include "platform/dos.h"
#include "platform/text_layer.h"

namespace qor {
namespace af = archive_format;

namespace {

constexpr std::uint16_t kPicMaskPort = 0x21;
constexpr std::uint8_t kIrq5And6 = 0x60;
constexpr std::uint16_t kFailed = 0xFFFF;

// The stored bytes, read out of the work buffer once for the check value and the decoder.
struct HostSource {
  std::span<const std::uint8_t> bytes;
  std::uint8_t At(std::uint32_t i) const { return bytes[i]; }
};

// The destination in emulated memory; matches read back what was written there, so the
// output must be readable memory (for the title picture: video memory in the chained
// 256-colour mode).
struct MemorySink {
  platform::Memory& mem;
  platform::FarPtr at;
  std::uint8_t Get(std::uint32_t i) const {
    return mem.Read8(at.seg, static_cast<std::uint16_t>(at.off + i));
  }
  void Put(std::uint32_t i, std::uint8_t v) {
    mem.Write8(at.seg, static_cast<std::uint16_t>(at.off + i), v);
  }
};

}  // namespace

Archive::Archive(Program& p) : p_(p) {}

void Archive::Corrupted() {
  p_.m.text().WriteLn("Intro corrupted!");
  p_.m.dos().Exit(0);
}

bool Archive::ReadDirectory() {
  platform::Dos& dos = p_.m.dos();
  const platform::DosResult file = dos.Open(ProgramFileName, platform::Dos::kOpenRead);
  if (!file.ok()) return false;
  const auto handle = static_cast<std::uint16_t>(file.value);
  constexpr auto kTableBytes = static_cast<std::uint16_t>(af::kEntrySize * MaxArchiveEntries);
  const platform::FarPtr buffer = dos.HeapAllocate(1 + kTableBytes);
  bool ok =
      !buffer.IsNil() &&
      dos.Seek(handle, static_cast<std::int32_t>(ArchiveBaseOffset), platform::Dos::kSeekSet).ok();
  std::uint8_t count = 0;
  if (ok) {
    const platform::DosResult r = dos.Read(handle, buffer, 1);
    count = p_.m.mem().Read8(buffer);
    // More entries than slots cannot be held: the file is refused as corrupted.
    ok = r.ok() && r.value == 1 && count <= MaxArchiveEntries;
  }
  const auto table_bytes = static_cast<std::uint16_t>(af::kEntrySize * count);
  if (ok && count > 0) {
    const platform::DosResult r = dos.Read(handle, buffer.Plus(1), table_bytes);
    ok = r.ok() && r.value == table_bytes;
  }
  if (dos.Close(handle) != platform::dos_error::kNone) ok = false;
  if (ok) {
    std::vector<std::uint8_t> table(table_bytes);
    if (!table.empty()) p_.m.mem().CopyOut(buffer.Plus(1), table);
    ArchiveDirectory = Directory{};
    ArchiveDirectory.Count = count;
    for (std::size_t i = 0; i < count; ++i) {
      ArchiveDirectory.Slots[i] =
          af::ParseEntry(std::span(table).subspan(af::kEntrySize * i, af::kEntrySize));
    }
  }
  if (!buffer.IsNil()) dos.HeapRelease(buffer, 1 + kTableBytes);
  return ok;
}

void Archive::OpenArchive() {
  if (!ReadDirectory()) Corrupted();
  LoadFailed = 0;
  PrintDirectory();
}

std::size_t Archive::FindEntry(std::string_view name8) const {
  if (name8.size() != af::kNameLength) return 0;
  std::size_t found = 0;
  for (std::size_t slot = 1; slot <= MaxArchiveEntries; ++slot) {
    if (ArchiveDirectory.Slots[slot - 1].NameView() == name8) found = slot;
  }
  return found;
}

Archive::u32 Archive::ResourceFileOffset(std::string_view name8) const {
  const std::size_t slot = FindEntry(name8);
  return slot == 0 ? 0 : ArchiveBaseOffset + ArchiveDirectory.Slots[slot - 1].Offset;
}

void Archive::SetNextLoadAddress(u16 segment, u16 offset, u32 room) {
  NextLoadAddress = {segment, offset};
  NextLoadRoom = room;
}

unpack::Result Archive::Unpack(std::span<const u8> stream, FarPtr destination, u32 limit) {
  MemorySink out{p_.m.mem(), destination};
  const unpack::Result r =
      unpack::Unpack(HostSource{stream}, static_cast<u32>(stream.size()), out, limit);
  using platform::Work;
  auto& m = p_.m;
  m.ChargeClocks(m.ClocksOf(Work::kLzBit, r.bits) + m.ClocksOf(Work::kLzLiteral, r.literals) +
                 m.ClocksOf(Work::kLzMatch, r.matches) +
                 m.ClocksOf(Work::kLzMatchByte, r.match_bytes));
  return r;
}

bool Archive::Load(const ArchiveEntry& e, FarPtr destination, u32 limit, u32& end) {
  platform::Dos& dos = p_.m.dos();
  const platform::DosResult file = dos.Open(ProgramFileName, platform::Dos::kOpenRead);
  if (!file.ok()) return false;
  const auto handle = static_cast<std::uint16_t>(file.value);
  if (!dos.Seek(handle, static_cast<std::int32_t>(ArchiveBaseOffset + e.Offset),
                platform::Dos::kSeekSet)
           .ok()) {
    dos.Close(handle);
    return false;
  }
  const u16 work = p_.vga.AllocBytes(e.StoredSize);
  if (work == VgaLayer::AllocFailed) {
    dos.Close(handle);
    return false;
  }
  // The read may run while the show keeps hardware lines masked; IRQ 5 and 6 are opened
  // for its duration, whatever else was masked stays so.
  const u8 mask = p_.m.In(kPicMaskPort);
  p_.m.Out(kPicMaskPort, static_cast<u8>(mask & ~kIrq5And6));
  const platform::DosResult r = dos.Read(handle, FarPtr{work, 0}, e.StoredSize);
  p_.m.Out(kPicMaskPort, mask);

  std::vector<u8> stored(e.StoredSize);
  if (!stored.empty()) p_.m.mem().CopyOut(FarPtr{work, 0}, stored);
  const u16 check = af::CheckValue(stored);
  p_.m.Charge(platform::Work::kChecksumByte, static_cast<std::int64_t>(stored.size()));
  dos.Close(handle);

  bool ok = r.ok() && r.value == e.StoredSize && check == e.Check;
  if (ok && e.Compressed()) {
    ok = stored.size() >= af::kSkippedBytes;
    if (ok) {
      const unpack::Result u =
          Unpack(std::span<const u8>(stored).subspan(af::kSkippedBytes), destination, limit);
      ok = u.ok();
      end = destination.off + u.produced;
    }
  } else if (ok) {
    // Not compressed: the stored bytes are the resource itself.
    ok = stored.size() <= limit;
    if (ok && !stored.empty()) {
      p_.m.mem().CopyIn(destination, stored);
      p_.m.ChargeMove(static_cast<std::int64_t>(stored.size()));
    }
    end = destination.off + static_cast<u32>(stored.size());
  }
  p_.vga.FreeBlock(work);
  return ok;
}

void Archive::LoadResource(std::string_view name8, FarPtr destination) {
  LoadResource(name8, destination, 0x10000);
}

void Archive::LoadResource(std::string_view name8, FarPtr destination, u32 limit) {
  if (LoadFailed != 0) return;
  const std::size_t slot = FindEntry(name8);
  u32 end = 0;
  // Output stays inside the destination's segment whatever the caller allows.
  limit = std::min<u32>(limit, 0x10000u - destination.off);
  if (slot == 0 || !Load(ArchiveDirectory.Slots[slot - 1], destination, limit, end)) {
    LoadFailed = kFailed;
  }
}

void Archive::LoadResourceAtNext(std::string_view name8) {
  if (LoadFailed != 0) return;
  const std::size_t slot = FindEntry(name8);
  u32 end = 0;
  const FarPtr at = NextLoadAddress;
  const u32 limit = std::min<u32>(0x10000u - at.off, NextLoadRoom);
  if (slot == 0 || !Load(ArchiveDirectory.Slots[slot - 1], at, limit, end)) {
    LoadFailed = kFailed;
    return;
  }
  NextLoadRoom -= end - at.off;
  // Normalised from the full end offset, so an output that fills the segment up to its
  // last byte still moves the address on by whole paragraphs.
  NextLoadAddress = FarPtr{static_cast<u16>(at.seg + end / 16), static_cast<u16>(end % 16)};
}

}  // namespace qor
