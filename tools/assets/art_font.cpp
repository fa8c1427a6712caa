// The scroller font: the block designs drawn 4 x 3 pixels a cell (one cell column is one
// column group), shaded top to bottom through the green gradient with a bright top-left
// bevel, a dark lower-right edge and a grey drop shadow.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/assets/art.h"
#include "tools/assets/font_pack.h"
#include "tools/assets/glyphs.h"
#include "tools/assets/palette_file.h"

namespace qor::assets {
namespace {

constexpr int kCellW = kGroupWidth, kCellH = 3;
constexpr std::uint8_t kShadow = 43;  // a dark grey of the font palette
constexpr int kFaceTop = 1, kFaceBottom = 18, kGreenLast = 21;

std::uint8_t FaceColour(const Mask& m, int x, int y) {
  int c =
      kFaceTop + static_cast<int>(std::lround(y * double(kFaceBottom - kFaceTop) / (m.height - 1)));
  if (!m.At(x - 1, y) || !m.At(x, y - 1))
    c -= 7;  // lit edge
  else if (!m.At(x + 1, y) || !m.At(x, y + 1))
    c += 3;  // shaded edge
  return static_cast<std::uint8_t>(std::clamp(c, kFaceTop, kGreenLast));
}

}  // namespace

void GenerateFont(const std::filesystem::path& dir) {
  IndexedImage image(kFontGroups * kGroupWidth, kFontHeight);
  std::vector<char> chars;
  int group = 0;
  for (const GlyphDesign& g : GlyphDesigns()) {
    const Mask m = DesignMask(g, kCellW, kCellH);
    const int groups = g.rows.empty() ? g.blank_columns : g.Columns() + 1;
    if (group + groups > kFontGroups)
      throw std::logic_error("the glyphs need more than 375 groups");
    const int x0 = group * kGroupWidth;
    for (int y = 0; y < kFontHeight; ++y) {
      for (int x = 0; x < groups * kGroupWidth; ++x) {
        std::uint8_t v = 0;
        if (m.At(x, y))
          v = FaceColour(m, x, y);
        else if (m.At(x - 2, y - 3))
          v = kShadow;
        image.At(x0 + x, y) = v;
      }
    }
    group += groups;
    image.At(group * kGroupWidth - 1, kFontHeight - 1) = kGlyphEnd;
    chars.push_back(g.c);
  }
  image.palette.assign(256, {});
  Palette colours = FontColours();
  colours.resize(kFontColours - 1);
  PlacePalette(image.palette, 1, colours);
  image.palette[kGlyphEnd] = {255, 0, 0};  // glyph end markers, shown red for editing
  std::filesystem::create_directories(dir / "font");
  PackFont(image, dir / "font/font.png");  // the generated font must pass its own checks
  WriteIndexedPng(dir / "font/font.png", image);
  WriteCharMap(dir / "font/charmap.txt", chars);
}

}  // namespace qor::assets
