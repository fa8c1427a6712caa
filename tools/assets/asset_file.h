// The asset build's files go through the host output door: a file is replaced only when
// complete, and a link standing in its place is never followed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/host_output.h"
#include "tools/assets/asset_error.h"

namespace qor::assets {

inline void WriteAssetFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  if (const std::string why = platform::WriteHostFile(file, bytes); !why.empty())
    throw AssetError(file, "cannot be written (" + why + ")");
}

inline void WriteAssetFile(const std::filesystem::path& file, std::string_view text) {
  WriteAssetFile(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace qor::assets
