// The constant palettes of the title and the main part.
#include <cmath>

#include "tools/assets/art.h"
#include "tools/assets/ramp.h"

namespace qor::assets {

Palette TitleGradientColours() {
  // Olive black through grey greens to white; the title shows it cut at level 50, so the
  // upper third turns into a soft grey-white plateau.
  return Ramp(41, {{0.0, {2, 1, 0}},
                   {0.3, {10, 16, 8}},
                   {0.65, {30, 42, 30}},
                   {0.85, {46, 54, 46}},
                   {1.0, {63, 63, 63}}});
}

Palette FontColours() {
  Palette p =
      Ramp(21, {{0.0, {63, 63, 63}}, {0.25, {36, 58, 32}}, {0.6, {12, 31, 12}}, {1.0, {4, 3, 0}}});
  for (int i = 0; i < 26; ++i) {
    const auto v = static_cast<std::uint8_t>(std::lround(63.0 - i * 55.0 / 25.0));
    p.push_back({v, v, v});
  }
  for (int i = 0; i < 13; ++i) p.push_back({1, 1, 0});
  return p;
}

Palette AccentColours() {
  return Ramp(16, {{0.0, {62, 42, 63}}, {0.5, {48, 14, 50}}, {1.0, {17, 0, 17}}});
}

void GeneratePalettes(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "palettes");
  WritePaletteFile(dir / "palettes/title_gradient.pal", TitleGradientColours());
  WritePaletteFile(dir / "palettes/font.pal", FontColours());
  WritePaletteFile(dir / "palettes/accent.pal", AccentColours());
}

}  // namespace qor::assets
