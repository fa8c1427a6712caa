#include "tests/e2e/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace qor::e2e {

namespace fs = std::filesystem;

void CheckGolden(const std::string& path, const FrameHashes& hashes) {
  const char* src = std::getenv("QOR_SOURCE_DIR");
  ASSERT_NE(src, nullptr) << "QOR_SOURCE_DIR is not set (run through ctest)";
  const fs::path file = fs::path(src) / "tests" / "e2e" / "golden" / (path + ".txt");
  const char* update = std::getenv("QOR_UPDATE_GOLDEN");
  if (update && *update && std::string(update) != "0") {
    std::ofstream out(file);
    for (const auto& [label, hash] : hashes) out << label << " " << std::hex << hash << "\n";
    return;
  }
  std::ifstream in(file);
  ASSERT_TRUE(in) << "no golden hashes in " << file << "; make them with QOR_UPDATE_GOLDEN=1";
  std::map<std::string, std::uint64_t> kept;
  std::string label;
  std::uint64_t hash = 0;
  while (in >> label >> std::hex >> hash) kept[label] = hash;
  EXPECT_EQ(kept.size(), hashes.size()) << file;
  for (const auto& [l, h] : hashes) {
    auto it = kept.find(l);
    ASSERT_NE(it, kept.end()) << path << ": no golden hash for " << l;
    EXPECT_EQ(it->second, h) << path << ": frame " << l << " differs from its golden hash";
  }
}

}  // namespace qor::e2e
