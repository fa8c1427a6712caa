// A contact sheet of every picture of the show with its own palette applied: the title
// as it stands at the top of its fade, each animation frame, the font with its glyph
// boundaries and the main picture, and the constant palettes as strips.
#pragma once

#include <filesystem>

namespace qor::assets {

void WriteContactSheet(const std::filesystem::path& assets_dir, const std::filesystem::path& out);

}  // namespace qor::assets
