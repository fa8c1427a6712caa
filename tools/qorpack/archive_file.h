// Writing and reading program files on the host: the executable part, the archive
// directory with its check values, and the entries' stored bytes.
//
// The executable part is fixed: a small MZ program of ours padded to exactly
// archive_format::kBaseOffset (31110) bytes, which prints a note and ends when DOS runs
// it. The intro itself runs on the emulated PC and opens `!QOR.EXE` as its data file, so
// the archive sits at the build's constant offset whatever the host program looks like.
//
// Compressed entries start with 8 bytes of our own that the program skips: the tag
// "QPK1" and the decoded length as a little-endian 32-bit number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/format.h"

namespace qor::pack {

using archive_format::ArchiveEntry;

// Any fault of a manifest, an input or an archive; the message says what and where.
struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ResourceInput {
  std::string name;                // 1 to 8 characters, stored upper case, blank padded
  std::vector<std::uint8_t> data;  // the resource as the program should see it
  bool compress = true;            // stored uncompressed when packing would not shrink it
  std::optional<std::uint16_t> declared_size;  // original size field, if not data.size()
};

// The resource name as it stands in an entry: upper case, blank padded to 8. PackError
// unless the name has 1 to 8 plain characters (entry_names.h): no blank, dot, separator
// or control character.
std::array<char, 8> EntryName(const std::string& name);

// Told of each entry as it is packed, in archive order: before its work (the input) and
// after (its directory entry, offset not yet known).
struct PackWatch {
  std::function<void(const ResourceInput&)> packing;
  std::function<void(const ResourceInput&, const ArchiveEntry&)> packed;
};

// The archive alone (count, directory, stored bytes), offsets from its start.
std::vector<std::uint8_t> BuildArchive(std::span<const ResourceInput> inputs,
                                       const PackWatch& watch = {});

// The fixed executable part, kBaseOffset bytes long.
std::vector<std::uint8_t> ExecutablePart();

// The executable part followed by the archive.
std::vector<std::uint8_t> BuildProgramFile(std::span<const ResourceInput> inputs,
                                           const PackWatch& watch = {});

// Where the readers below take a program file's bytes from: bytes in memory, or a host
// file read a piece at a time. Nothing reads more than the directory and the stored bytes
// of its entries (at most 65535 each), so a device or a huge file is never read to its end.
// A host file opened to read, only when it is a regular file (opened without waiting);
// PackError with the reason otherwise.
std::FILE* OpenToRead(const std::filesystem::path& path);

class FileBytes {
 public:
  FileBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  FileBytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  // PackError when the file cannot be opened: also when it is no regular file (a FIFO
  // or a device would hold the read, or never end it).
  explicit FileBytes(const std::filesystem::path& path);
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Up to `n` bytes from `at`, fewer where the file ends; PackError when reading fails.
  std::vector<std::uint8_t> Read(std::uint64_t at, std::size_t n) const;

 private:
  std::span<const std::uint8_t> bytes_;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

// The directory of the archive at `base` in a program file.
std::vector<ArchiveEntry> ReadDirectory(const FileBytes& file,
                                        std::uint32_t base = archive_format::kBaseOffset);

// An entry's stored bytes; PackError when they lie outside the file. The messages of
// these two do not name the entry.
std::vector<std::uint8_t> StoredBytes(const FileBytes& file, const ArchiveEntry& e,
                                      std::uint32_t base = archive_format::kBaseOffset);

// An entry's resource bytes as the program would load them: the check value tested, then
// decoded (compressed) or copied (uncompressed). PackError with the reason otherwise.
std::vector<std::uint8_t> LoadEntry(const FileBytes& file, const ArchiveEntry& e,
                                    std::uint32_t base = archive_format::kBaseOffset);

// What `qorpack verify` finds for one entry: nothing (ok) or the fault.
struct EntryReport {
  std::string name;  // without the padding blanks, as the file has it
  std::size_t decoded = 0;
  std::optional<std::string> fault;
};
// Every entry checked as the program would load it, plus what the program does not test:
// a stream must end exactly at the end of the stored bytes, decode to no more than its
// original size, and match the length our header declares.
std::vector<EntryReport> VerifyEntries(const FileBytes& file,
                                       std::uint32_t base = archive_format::kBaseOffset);

}  // namespace qor::pack
