// The packer's manifest: one entry per line, in archive order,
//
//   NAME  SOURCE-FILE  compressed|stored  [DECLARED-SIZE]
//
// NAME is the resource name (1 to 8 characters, stored upper case and blank padded),
// SOURCE-FILE a path relative to the manifest's folder, and DECLARED-SIZE an optional
// original size for the directory when it should differ from the file's length (the title
// picture declares a full screen while its stream stops earlier). Blank lines and lines
// starting with '#' are ignored.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/qorpack/archive_file.h"

namespace qor::pack {

// The most ReadFileBytes reads unless told otherwise: more than a program file can use.
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
// The most a manifest may hold.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;

struct ManifestLine {
  std::string name;
  std::filesystem::path source;
  bool compress = true;
  std::optional<std::uint16_t> declared_size;
};

// Parses manifest text; `base` is the folder relative paths start from. PackError with
// the line number on any fault, among them a name given twice, in any case (the program
// would see only the later entry, and an extracting file system may not tell the two
// apart).
std::vector<ManifestLine> ParseManifest(const std::string& text, const std::filesystem::path& base);

// Reads a manifest file and every source it names.
std::vector<ResourceInput> LoadManifest(const std::filesystem::path& manifest);

// Whole-file helpers for the command line and the asset build. A file of more than `limit`
// bytes is refused (PackError) before it is read, by its size, or, where it has none (a
// device, a pipe), once limit + 1 bytes have come. A write fails with PackError unless
// every byte reached the file.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path,
                                        std::size_t limit = kMaxFileBytes);
void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace qor::pack
