// The open-file table and the name rules of the DOS current directory, a host folder.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace qor::platform {

// A name as DOS keeps it: base and extension, upper case, without the dot.
struct DosName {
  std::string base;  // 1..8 characters (wildcards '?' and '*' only in search patterns)
  std::string ext;   // 0..3 characters
  std::string Text() const { return ext.empty() ? base : base + "." + ext; }
  // The 11-character directory form, blank padded, with '*' spread into '?'.
  std::string Padded() const;
};

// Parses a name given by the program. Path parts, drives and "." / ".." are refused with
// kPathNotFound; empty parts or characters DOS does not allow with kFileNotFound. Parts
// longer than 8 or 3 characters are cut, as DOS cuts them.
struct ParsedName {
  DosName name;
  std::uint16_t error = 0;
};
ParsedName ParseDosName(std::string_view text, bool wildcards);

// The DOS name of a host entry, when the host name is itself a valid 8.3 name.
std::optional<DosName> HostEntryName(const std::string& host_name);

// The folder's files are its own entries, and symbolic links among them that lead to a
// file inside the folder (a folder below it included). A link that leads out of the
// folder, or round in a loop, is no file of DOS: it is not found, listed or opened, and
// a create under its name is refused.
struct HostEntry {
  DosName name;
  std::filesystem::path entry;   // the folder's own entry
  std::filesystem::path target;  // the host file it is: the entry, or where its link leads
};
std::vector<HostEntry> HostEntries(const std::filesystem::path& folder);

// The host file DOS uses for `name` in `folder`: the entry it finds, or where a create
// puts a new one. Nothing when the name is refused or taken on the host by an entry that
// is no file of DOS.
std::optional<std::filesystem::path> DosHostPath(const std::filesystem::path& folder,
                                                 std::string_view name);

// DOS's read-only attribute: the host entry's owner may not write it. DOS refuses to
// create over such a file or to open it for writing, whoever the host user is.
bool HostReadOnly(const std::filesystem::path& path);

struct Dos::Files {
  explicit Files(std::filesystem::path folder) : dir(std::move(folder)) {}
  ~Files() { CloseAll(); }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  struct Open {
    std::FILE* file = nullptr;
    std::uint8_t mode = 0;
  };
  std::filesystem::path dir;
  std::array<Open, kHandleCount> table{};

  // The host entry whose name matches case-insensitively, if any.
  std::optional<HostEntry> Find(const DosName& name) const;
  Open* At(std::uint16_t handle);
  int FreeHandle() const;
  void CloseAll();
};

}  // namespace qor::platform
