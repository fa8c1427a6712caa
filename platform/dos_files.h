// The open-file table and the name rules of the DOS current directory, a host folder.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

struct Dos::Files {
  explicit Files(std::filesystem::path folder) : dir(std::move(folder)) {}
  ~Files() { CloseAll(); }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  struct Open {
    std::FILE* file = nullptr;
    std::filesystem::path path;
    std::uint8_t mode = 0;
  };
  std::filesystem::path dir;
  std::array<Open, kHandleCount> table{};

  // The host entry whose name matches case-insensitively, if any.
  std::optional<std::filesystem::path> Find(const DosName& name) const;
  Open* At(std::uint16_t handle);
  int FreeHandle() const;
  void CloseAll();
};

}  // namespace qor::platform
