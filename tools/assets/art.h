// Our own procedural art: the generators that made the editable sources under assets/.
// Each is deterministic (integer seeds, no clock), so the same program gives the same files.
#pragma once

#include <filesystem>

#include "tools/assets/palette_file.h"

namespace qor::assets {

// The constant palettes, also used by the generators that draw with them.
Palette TitleGradientColours();
Palette FontColours();
Palette AccentColours();

void GeneratePalettes(const std::filesystem::path& assets_dir);
void GenerateFont(const std::filesystem::path& assets_dir);
void GenerateTitle(const std::filesystem::path& assets_dir);
void GenerateRotation(const std::filesystem::path& assets_dir);
void GeneratePicture(const std::filesystem::path& assets_dir);

}  // namespace qor::assets
