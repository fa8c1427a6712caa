// Byte layout of the resource archive appended to the program file, shared by the program
// and the host packer.
//
//   offset 0        entry count N (one byte)
//   offset 1        N directory entries of 18 bytes each
//   after that      the stored bytes of the entries, where each entry's offset points
//
// Entry (little-endian): name[8] blank padded, original size u16, offset u32 (from the
// archive start), stored size u16, check u16. An entry is compressed exactly when its
// stored size is below its original size; its first 8 stored bytes are then a header the
// reader skips (but counts in the check value) and the bit stream of unpack.h follows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qor::archive_format {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kEntrySize = 18;
constexpr std::size_t kMaxEntries = 12;
constexpr std::size_t kSkippedBytes = 8;
constexpr u16 kCheckSeed = 0x631F;
// Offset of the archive inside the program file: the executable part is padded to this.
constexpr u32 kBaseOffset = 31110;

struct ArchiveEntry {
  std::array<char, kNameLength> Name{};
  u16 OriginalSize = 0;
  u32 Offset = 0;
  u16 StoredSize = 0;
  u16 Check = 0;

  bool Compressed() const { return StoredSize < OriginalSize; }
  std::string_view NameView() const { return {Name.data(), Name.size()}; }
};

// The 8 leading stored bytes of a compressed entry as our packer writes them: a tag and
// the number of bytes the stream decodes to (which may differ from the declared size).
constexpr std::array<u8, 4> kPackTag{'Q', 'P', 'K', '1'};

// 25375 plus every stored byte times its 1-based position, all modulo 65536.
inline u16 CheckValue(std::span<const u8> bytes) {
  u16 s = kCheckSeed;
  u16 k = 0;
  for (u8 b : bytes) {
    ++k;
    s = static_cast<u16>(s + static_cast<u16>(b * k));
  }
  return s;
}

inline u16 Get16(std::span<const u8> b, std::size_t at) {
  return static_cast<u16>(b[at] | (b[at + 1] << 8));
}
inline u32 Get32(std::span<const u8> b, std::size_t at) {
  return Get16(b, at) | (u32{Get16(b, at + 2)} << 16);
}
inline void Put16(std::span<u8> b, std::size_t at, u32 v) {
  b[at] = static_cast<u8>(v);
  b[at + 1] = static_cast<u8>(v >> 8);
}

inline ArchiveEntry ParseEntry(std::span<const u8> b) {
  ArchiveEntry e;
  for (std::size_t i = 0; i < kNameLength; ++i) e.Name[i] = static_cast<char>(b[i]);
  e.OriginalSize = Get16(b, 8);
  e.Offset = Get32(b, 10);
  e.StoredSize = Get16(b, 14);
  e.Check = Get16(b, 16);
  return e;
}

inline std::array<u8, kEntrySize> SerializeEntry(const ArchiveEntry& e) {
  std::array<u8, kEntrySize> b{};
  for (std::size_t i = 0; i < kNameLength; ++i) b[i] = static_cast<u8>(e.Name[i]);
  Put16(b, 8, e.OriginalSize);
  Put16(b, 10, e.Offset & 0xFFFF);
  Put16(b, 12, e.Offset >> 16);
  Put16(b, 14, e.StoredSize);
  Put16(b, 16, e.Check);
  return b;
}

}  // namespace qor::archive_format
