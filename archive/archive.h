// The resource archive: the directory read once at start-up, lookup by name, loading with
// the check value tested, decompression into caller-owned memory, and the "/DIR" listing.
// Files, memory, the interrupt mask and text go through the machine only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "archive/format.h"
#include "archive/unpack.h"
#include "platform/memory.h"

namespace qor {

class Program;

class Archive {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;
  using u32 = std::uint32_t;
  using FarPtr = platform::FarPtr;
  using ArchiveEntry = archive_format::ArchiveEntry;

  static constexpr std::size_t MaxArchiveEntries = archive_format::kMaxEntries;
  static constexpr std::string_view ProgramFileName = "!QOR.EXE";

  // The count as read and slots 1..12 (index 0..11); slots beyond the count stay zero.
  struct Directory {
    u8 Count = 0;
    std::array<ArchiveEntry, MaxArchiveEntries> Slots{};
  };

  explicit Archive(Program& p);

  // Where the archive starts in the program file; a constant of the build. Tests may
  // change it before OpenArchive.
  u32 ArchiveBaseOffset = archive_format::kBaseOffset;
  u16 LoadFailed = 0;  // 0 or 0xFFFF; once set, loads are skipped for the rest of the run
  FarPtr NextLoadAddress;
  // Bytes that loads through LoadResourceAtNext may still write from NextLoadAddress on:
  // the rest of the block they fill. Each such load is bounded by it as well as by the
  // segment, and uses up what it wrote.
  u32 NextLoadRoom = NoRoomLimit;
  static constexpr u32 NoRoomLimit = 0xFFFFFFFF;
  Directory ArchiveDirectory;

  // Start-up: reads the directory ("Intro corrupted!" and exit 0 when it cannot), clears
  // LoadFailed, then answers "/DIR".
  void OpenArchive();

  // Loads the resource named by exactly 8 characters (blank padded) to `destination`.
  // Output never leaves the destination's segment; the overload also stops at `limit`
  // bytes. Any failure sets LoadFailed.
  void LoadResource(std::string_view name8, FarPtr destination);
  void LoadResource(std::string_view name8, FarPtr destination, u32 limit);
  // Sets NextLoadAddress and NextLoadRoom: `room` is what the block holds from there on.
  void SetNextLoadAddress(u16 segment, u16 offset, u32 room = NoRoomLimit);
  // LoadResource at NextLoadAddress, which then points just behind the data, normalised
  // to an offset below 16. A resource larger than NextLoadRoom fails the load.
  void LoadResourceAtNext(std::string_view name8);
  // ArchiveBaseOffset plus the entry's offset, or 0 for an unknown name.
  u32 ResourceFileOffset(std::string_view name8) const;
  // Slot number 1..12 of the name (the highest one when it occurs more than once), or 0.
  std::size_t FindEntry(std::string_view name8) const;

  // Decodes `stream` (the stored bytes from the ninth on) to `destination`, at most
  // `limit` bytes. The end offset is destination.off + produced, wrapping in 16 bits.
  unpack::Result Unpack(std::span<const u8> stream, FarPtr destination, u32 limit);

  // The "/DIR" check and listing: returns without it, otherwise lists and ends the
  // program with exit code 0.
  void PrintDirectory();

 private:
  [[noreturn]] void Corrupted();
  bool ReadDirectory();
  // A load's steps; false on any failure. `end` receives destination.off plus the bytes
  // written, in 32 bits.
  bool Load(const ArchiveEntry& e, FarPtr destination, u32 limit, u32& end);

  Program& p_;
};

}  // namespace qor
