// Helpers shared by the tests: a temporary DOS folder per test, and reading host files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/config.h"

namespace qor::testkit {

// An ideal processor: its work and video memory accesses take no time, only port
// accesses and waits move the clock. Tests of a device, or of the show's logic stage by
// stage, count frames and time the hardware on it exactly; the whole-program tests run
// the machine with its processor's time.
inline platform::MachineConfig IdealProcessor(platform::MachineConfig c = {}) {
  c.timed_work = false;
  return c;
}

// A fresh, empty folder under the system's temporary directory, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The bytes of a host file; none when it is missing or unreadable.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

}  // namespace qor::testkit
