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

struct ManifestLine {
  std::string name;
  std::filesystem::path source;
  bool compress = true;
  std::optional<std::uint16_t> declared_size;
};

// Parses manifest text; `base` is the folder relative paths start from. PackError with
// the line number on any fault.
std::vector<ManifestLine> ParseManifest(const std::string& text, const std::filesystem::path& base);

// Reads a manifest file and every source it names.
std::vector<ResourceInput> LoadManifest(const std::filesystem::path& manifest);

// Whole-file helpers for the command line and the asset build.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace qor::pack
