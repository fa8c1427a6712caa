#include "tools/qorpack/archive_file.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/host_file.h"
#include "tools/qorpack/encoder.h"
#include "tools/qorpack/entry_names.h"

namespace qor::pack {
namespace af = archive_format;

std::array<char, 8> EntryName(const std::string& name) {
  const std::string shown = "resource name '" + EscapedName(name) + "'";
  if (name.empty() || name.size() > af::kNameLength) {
    throw PackError(shown + " must have 1 to 8 characters");
  }
  std::array<char, 8> out;
  out.fill(' ');
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!IsPlainNameChar(c)) {
      throw PackError(shown + " may hold only letters, digits and ! # $ % & ' ( ) - @ ^ _ { } ~");
    }
    out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

std::vector<std::uint8_t> BuildArchive(std::span<const ResourceInput> inputs,
                                       const PackWatch& watch) {
  if (inputs.size() > af::kMaxEntries) {
    throw PackError("an archive holds at most 12 entries, the manifest has " +
                    std::to_string(inputs.size()));
  }
  std::vector<ArchiveEntry> entries;
  std::vector<std::vector<std::uint8_t>> stored;
  for (const ResourceInput& in : inputs) {
    ArchiveEntry e;
    e.Name = EntryName(in.name);
    if (watch.packing) watch.packing(in);
    if (in.data.size() > 0xFFFF) {
      throw PackError(in.name + ": " + std::to_string(in.data.size()) +
                      " bytes, more than an entry's 65535");
    }
    const std::uint16_t original =
        in.declared_size.value_or(static_cast<std::uint16_t>(in.data.size()));
    std::vector<std::uint8_t> bytes;
    if (in.compress) bytes = CompressEntry(in.data);
    // The reader takes an entry as compressed exactly when it is stored smaller than its
    // original size; anything else has to be the resource itself.
    if (!in.compress || bytes.size() >= original) {
      if (in.declared_size && *in.declared_size != in.data.size()) {
        throw PackError(in.name + ": a declared size needs a compressed entry smaller than it");
      }
      bytes = in.data;
    }
    e.OriginalSize = original;
    e.StoredSize = static_cast<std::uint16_t>(bytes.size());
    e.Check = af::CheckValue(bytes);
    if (watch.packed) watch.packed(in, e);
    entries.push_back(e);
    stored.push_back(std::move(bytes));
  }
  std::vector<std::uint8_t> out;
  out.push_back(static_cast<std::uint8_t>(entries.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(1 + af::kEntrySize * entries.size());
  for (ArchiveEntry& e : entries) {
    e.Offset = offset;
    offset += e.StoredSize;
    const auto raw = af::SerializeEntry(e);
    out.insert(out.end(), raw.begin(), raw.end());
  }
  for (const auto& s : stored) out.insert(out.end(), s.begin(), s.end());
  return out;
}

std::vector<std::uint8_t> ExecutablePart() {
  // A two-paragraph MZ header, then code that prints a note with INT 21h/09h and ends
  // with INT 21h/4Ch; the rest is padding up to the archive.
  constexpr std::string_view kNote =
      "This file carries the TORVA QOR INTRO data; start the intro with qor.\r\n$";
  std::vector<std::uint8_t> image(af::kBaseOffset, 0);
  auto put16 = [&](std::size_t at, std::uint32_t v) { af::Put16(image, at, v); };
  constexpr std::uint32_t kHeaderParagraphs = 2;
  constexpr std::uint32_t kSize = af::kBaseOffset;
  image[0] = 'M';
  image[1] = 'Z';
  put16(2, kSize % 512);          // bytes in the last page
  put16(4, (kSize + 511) / 512);  // pages
  put16(6, 0);                    // relocations
  put16(8, kHeaderParagraphs);    // header size in paragraphs
  put16(10, 0x0010);              // minimum extra paragraphs
  put16(12, 0xFFFF);              // maximum extra paragraphs
  put16(14, 0);                   // SS
  put16(16, 0x0100);              // SP
  put16(20, 0);                   // IP
  put16(22, 0);                   // CS
  put16(24, 0x1C);                // relocation table offset
  constexpr std::size_t kCode = 16 * kHeaderParagraphs;
  constexpr std::uint8_t kNoteAt = 16;  // offset of the note inside the code segment
  constexpr std::array<std::uint8_t, 14> kProgram{
      0x0E,                 // push cs
      0x1F,                 // pop ds
      0xBA, kNoteAt, 0x00,  // mov dx, note
      0xB4, 0x09,           // mov ah, 9
      0xCD, 0x21,           // int 21h
      0xB8, 0x00,    0x4C,  // mov ax, 4C00h
      0xCD, 0x21,           // int 21h
  };
  std::copy(kProgram.begin(), kProgram.end(), image.begin() + kCode);
  std::copy(kNote.begin(), kNote.end(), image.begin() + kCode + kNoteAt);
  return image;
}

std::vector<std::uint8_t> BuildProgramFile(std::span<const ResourceInput> inputs,
                                           const PackWatch& watch) {
  std::vector<std::uint8_t> file = ExecutablePart();
  const std::vector<std::uint8_t> archive = BuildArchive(inputs, watch);
  file.insert(file.end(), archive.begin(), archive.end());
  return file;
}

std::FILE* OpenToRead(const std::filesystem::path& path) {
  const platform::HostFileResult r =
      platform::OpenHostFile(path, platform::HostFileMode::kRead, true);
  if (r.file) return r.file;
  const char* why = r.error == platform::HostFileError::kMissing    ? "no such file"
                    : r.error == platform::HostFileError::kNotAFile ? "not a regular file"
                                                                    : "permission denied";
  throw PackError("cannot open " + path.string() + ": " + why);
}

FileBytes::FileBytes(const std::filesystem::path& path) : path_(path), file_(OpenToRead(path)) {}

FileBytes::~FileBytes() {
  if (file_) std::fclose(file_);
}

std::vector<std::uint8_t> FileBytes::Read(std::uint64_t at, std::size_t n) const {
  if (!file_) {
    if (at >= bytes_.size()) return {};
    const auto from = static_cast<std::size_t>(at);
    const std::size_t count = std::min(n, bytes_.size() - from);
    return {bytes_.begin() + static_cast<std::ptrdiff_t>(from),
            bytes_.begin() + static_cast<std::ptrdiff_t>(from + count)};
  }
  std::vector<std::uint8_t> out(n);
  if (fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0)
    throw PackError("cannot read " + path_.string());
  const std::size_t got = std::fread(out.data(), 1, n, file_);
  if (std::ferror(file_)) throw PackError("cannot read " + path_.string());
  out.resize(got);
  return out;
}

std::vector<ArchiveEntry> ReadDirectory(const FileBytes& file, std::uint32_t base) {
  const std::vector<std::uint8_t> count_byte = file.Read(base, 1);
  if (count_byte.empty())
    throw PackError("file ends before the archive offset " + std::to_string(base));
  const std::size_t count = count_byte[0];
  if (count > af::kMaxEntries) {
    throw PackError("entry count " + std::to_string(count) + " is above 12");
  }
  const std::vector<std::uint8_t> table =
      file.Read(std::uint64_t{base} + 1, af::kEntrySize * count);
  if (table.size() < af::kEntrySize * count) {
    throw PackError("file ends inside the directory");
  }
  std::vector<ArchiveEntry> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(af::ParseEntry(std::span(table).subspan(af::kEntrySize * i, af::kEntrySize)));
  }
  return out;
}

std::vector<std::uint8_t> StoredBytes(const FileBytes& file, const ArchiveEntry& e,
                                      std::uint32_t base) {
  std::vector<std::uint8_t> bytes = file.Read(std::uint64_t{base} + e.Offset, e.StoredSize);
  if (bytes.size() < e.StoredSize) {
    throw PackError("stored bytes lie beyond the end of the file");
  }
  return bytes;
}

std::vector<std::uint8_t> LoadEntry(const FileBytes& file, const ArchiveEntry& e,
                                    std::uint32_t base) {
  const std::vector<std::uint8_t> bytes = StoredBytes(file, e, base);
  const std::uint16_t check = af::CheckValue(bytes);
  if (check != e.Check) {
    throw PackError("check value " + std::to_string(check) + ", directory says " +
                    std::to_string(e.Check));
  }
  if (!e.Compressed()) return bytes;
  if (bytes.size() < af::kSkippedBytes) throw PackError("no room for a stream");
  std::uint32_t consumed = 0;
  auto data = DecodeStream(std::span(bytes).subspan(af::kSkippedBytes), 65536, &consumed);
  if (!data) throw PackError("broken stream (at byte " + std::to_string(consumed) + ")");
  return *data;
}

std::vector<EntryReport> VerifyEntries(const FileBytes& file, std::uint32_t base) {
  std::vector<EntryReport> out;
  for (const ArchiveEntry& e : ReadDirectory(file, base)) {
    EntryReport r;
    r.name = TrimmedName(e);
    try {
      const auto data = LoadEntry(file, e, base);
      r.decoded = data.size();
      if (e.Compressed()) {
        const std::vector<std::uint8_t> stored = StoredBytes(file, e, base);
        const auto stream = std::span(stored).subspan(af::kSkippedBytes);
        std::uint32_t consumed = 0;
        DecodeStream(stream, 65536, &consumed);
        if (consumed != stream.size()) {
          throw PackError("stream ends " + std::to_string(stream.size() - consumed) +
                          " bytes before the stored bytes do");
        }
        const auto head = std::span(stored).first(af::kSkippedBytes);
        if (std::equal(af::kPackTag.begin(), af::kPackTag.end(), head.begin()) &&
            af::Get32(head, 4) != data.size()) {
          throw PackError("header says " + std::to_string(af::Get32(head, 4)) +
                          " bytes, the stream gives " + std::to_string(data.size()));
        }
        if (data.size() > e.OriginalSize) {
          throw PackError("decodes to " + std::to_string(data.size()) +
                          " bytes, more than its original size");
        }
      }
    } catch (const PackError& err) {
      r.fault = err.what();
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace qor::pack
