// Frame hashes kept for regressions, one file per path under tests/e2e/golden/. After an
// intended change of what the show draws, regenerate them all with
//   QOR_UPDATE_GOLDEN=1 ctest --test-dir build -R e2e
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qor::e2e {

using FrameHashes = std::vector<std::pair<std::string, std::uint64_t>>;

// Compares the labelled hashes with the path's file (a failure names every label that
// differs), or rewrites the file when QOR_UPDATE_GOLDEN is set.
void CheckGolden(const std::string& path, const FrameHashes& hashes);

}  // namespace qor::e2e
