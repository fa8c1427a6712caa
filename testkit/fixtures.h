// Helpers shared by the tests: a temporary DOS folder per test.
#pragma once

#include <filesystem>
#include <string>

namespace qor::testkit {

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

}  // namespace qor::testkit
