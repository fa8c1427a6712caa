// fuzz_archive's structure-aware mutation. A byte changed anywhere in an entry's stored
// bytes breaks its check value, so the program's load stops before the decoder; and a
// byte inserted or removed moves every later entry away from its offset. Here most steps
// mutate one entry's stored bytes as a piece (behind the 8 skipped bytes of a compressed
// entry, so the stream itself changes) and then bring the directory up to date: the
// entries are laid out again behind it, and the mutated entry gets its new stored size
// and check value. The other steps change one directory field, give one entry another's
// name, or leave the whole input to the byte mutation, so that damaged directories and
// check values that do not match stay in reach.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "archive/format.h"
#include "fuzz/mutation.h"

namespace qor::fuzz {

// An archive (base offset 0) taken apart: the directory, and the stored bytes of each
// entry that lies inside the file.
struct ArchiveImage {
  using Entry = archive_format::ArchiveEntry;
  std::vector<Entry> entries;
  std::vector<std::optional<std::vector<std::uint8_t>>> stored;  // none: outside the file

  // None when the directory itself cannot be read (no count, count above 12, cut).
  static std::optional<ArchiveImage> Parse(std::span<const std::uint8_t> bytes) {
    namespace af = archive_format;
    if (bytes.empty() || bytes[0] > af::kMaxEntries) return std::nullopt;
    const std::size_t count = bytes[0];
    if (bytes.size() < 1 + af::kEntrySize * count) return std::nullopt;
    ArchiveImage image;
    for (std::size_t i = 0; i < count; ++i) {
      const Entry e = af::ParseEntry(bytes.subspan(1 + af::kEntrySize * i, af::kEntrySize));
      image.entries.push_back(e);
      if (std::uint64_t{e.Offset} + e.StoredSize <= bytes.size()) {
        const auto s = bytes.subspan(e.Offset, e.StoredSize);
        image.stored.emplace_back(std::vector<std::uint8_t>(s.begin(), s.end()));
      } else {
        image.stored.emplace_back();
      }
    }
    return image;
  }

  // The directory, then the stored bytes of the entries inside the file, one behind the
  // other in directory order, their offsets set to match. Entries outside the file keep
  // the fields they had.
  std::vector<std::uint8_t> Bytes() {
    namespace af = archive_format;
    std::vector<std::uint8_t> out(1 + af::kEntrySize * entries.size());
    out[0] = static_cast<std::uint8_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (stored[i]) {
        entries[i].Offset = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), stored[i]->begin(), stored[i]->end());
      }
      const auto raw = af::SerializeEntry(entries[i]);
      std::copy(raw.begin(), raw.end(), out.begin() + 1 + af::kEntrySize * i);
    }
    return out;
  }

  // Mutates the stored bytes of entry i (its stream, for a compressed entry) and gives
  // the entry the stored size and check value that go with them. A compressed entry stays
  // compressed as far as the 16-bit sizes allow, a stored one stays stored.
  void MutateStored(std::size_t i, Dice& dice, const ByteMutator& mutate) {
    namespace af = archive_format;
    Entry& e = entries[i];
    std::vector<std::uint8_t>& s = *stored[i];
    const bool compressed = e.Compressed();
    const std::size_t skip = compressed && s.size() >= af::kSkippedBytes ? af::kSkippedBytes : 0;
    std::vector<std::uint8_t> piece(s.begin() + static_cast<std::ptrdiff_t>(skip), s.end());
    MutatePiece(piece, std::min<std::size_t>(0xFFFF - skip, 2 * piece.size() + 64), dice, mutate);
    s.resize(skip);
    s.insert(s.end(), piece.begin(), piece.end());
    e.StoredSize = static_cast<std::uint16_t>(s.size());
    e.Check = af::CheckValue(s);
    if (compressed && e.OriginalSize <= e.StoredSize && e.StoredSize < 0xFFFF) {
      e.OriginalSize = static_cast<std::uint16_t>(e.StoredSize + 1);
    } else if (!compressed && e.OriginalSize > e.StoredSize) {
      e.OriginalSize = e.StoredSize;
    }
  }
};

// One directory field of entry i in `bytes` set to a nearby or edge value, or the name of
// another entry; the check value follows the entry's new stored bytes when they lie inside
// the file.
inline void MutateDirectoryField(std::vector<std::uint8_t>& bytes, std::size_t i, Dice& dice) {
  namespace af = archive_format;
  const std::size_t count = bytes[0];
  const std::size_t at = 1 + af::kEntrySize * i;
  af::ArchiveEntry e = af::ParseEntry(std::span(bytes).subspan(at, af::kEntrySize));
  switch (dice.Below(4)) {
    case 0:
      e.OriginalSize = dice.Near(e.OriginalSize);
      break;
    case 1:
      e.StoredSize = dice.Near(e.StoredSize);
      break;
    case 2: {  // a few bytes off, or anywhere in the file and a little behind it
      const auto d = static_cast<std::uint32_t>(1 + dice.Below(16));
      const std::size_t how = dice.Below(3);
      e.Offset = how == 0   ? e.Offset + d
                 : how == 1 ? e.Offset - d
                            : static_cast<std::uint32_t>(dice.Below(bytes.size() + 64));
      break;
    }
    default: {
      const std::size_t other = 1 + af::kEntrySize * dice.Below(count);
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(other),
                bytes.begin() + static_cast<std::ptrdiff_t>(other + af::kNameLength),
                e.Name.begin());
    }
  }
  if (std::uint64_t{e.Offset} + e.StoredSize <= bytes.size()) {
    e.Check = af::CheckValue(std::span(bytes).subspan(e.Offset, e.StoredSize));
  }
  const auto raw = af::SerializeEntry(e);
  std::copy(raw.begin(), raw.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The mutation as libFuzzer calls it: data[0, size) becomes at most max_size bytes.
inline std::size_t MutateArchive(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                 unsigned seed, const ByteMutator& mutate) {
  Dice dice(seed);
  std::optional<ArchiveImage> image =
      PlainMutationOnly() ? std::nullopt : ArchiveImage::Parse({data, size});
  const std::size_t step = dice.Below(8);
  if (!image || image->entries.empty() || step >= 7) return mutate(data, size, max_size);
  std::vector<std::uint8_t> out;
  if (step < 5) {
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < image->entries.size(); ++i) {
      if (image->stored[i]) inside.push_back(i);
    }
    if (inside.empty()) return mutate(data, size, max_size);
    image->MutateStored(inside[dice.Below(inside.size())], dice, mutate);
    out = image->Bytes();
  } else {
    out.assign(data, data + size);
    MutateDirectoryField(out, dice.Below(image->entries.size()), dice);
  }
  if (out.size() > max_size) return mutate(data, size, max_size);
  std::copy(out.begin(), out.end(), data);
  return out.size();
}

}  // namespace qor::fuzz
