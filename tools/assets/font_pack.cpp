#include "tools/assets/font_pack.h"

#include <fstream>
#include <sstream>
#include <string>

#include "tools/assets/asset_error.h"
#include "tools/assets/asset_file.h"

namespace qor::assets {
namespace {

std::string Where(int x, int y) {
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

}  // namespace

std::vector<std::uint8_t> PackFont(const IndexedImage& image, const std::filesystem::path& file) {
  if (image.width != kFontGroups * kGroupWidth || image.height != kFontHeight)
    throw AssetError(file, "font picture must be 1500 x 36 pixels, not " +
                               std::to_string(image.width) + " x " + std::to_string(image.height));
  std::vector<std::uint8_t> font(kFontBytes, 0);
  int markers = 0;
  for (int g = 0; g < kFontGroups; ++g) {
    for (int r = 0; r < kFontHeight; ++r) {
      for (int k = 0; k < kGroupWidth; ++k) {
        const int x = g * kGroupWidth + k;
        const std::uint8_t v = image.At(x, r);
        const bool marker_place = r == kFontHeight - 1 && k == kGroupWidth - 1;
        if (v == kGlyphEnd) {
          if (!marker_place)
            throw AssetError(
                file, "colour 255 at " + Where(x, r) + " is not the last pixel of a column group");
          ++markers;
        } else if (v >= kFontColours) {
          throw AssetError(file, "colour " + std::to_string(v) + " at " + Where(x, r) +
                                     " is outside the font colours 0..47");
        }
        font[static_cast<std::size_t>(g * kGroupBytes + r * kGroupWidth + k)] = v;
      }
    }
  }
  if (markers != kGlyphCount)
    throw AssetError(file, "has " + std::to_string(markers) + " glyph end markers, " +
                               std::to_string(kGlyphCount) + " expected");
  return font;
}

IndexedImage UnpackFont(const std::vector<std::uint8_t>& font) {
  IndexedImage image(kFontGroups * kGroupWidth, kFontHeight);
  for (int g = 0; g < kFontGroups; ++g)
    for (int r = 0; r < kFontHeight; ++r)
      for (int k = 0; k < kGroupWidth; ++k)
        image.At(g * kGroupWidth + k, r) =
            font[static_cast<std::size_t>(g * kGroupBytes + r * kGroupWidth + k)];
  return image;
}

std::array<std::uint16_t, kGlyphCount> GlyphTableFromFont(const std::vector<std::uint8_t>& font,
                                                          const std::filesystem::path& file) {
  if (font.size() != kFontBytes)
    throw AssetError(file, "font must be " + std::to_string(kFontBytes) + " bytes");
  std::array<std::uint16_t, kGlyphCount> table{};
  int glyph = 0;
  int start = 0;
  for (int g = 0; g < kFontGroups; ++g) {
    if (font[static_cast<std::size_t>(g * kGroupBytes + kGroupBytes - 1)] != kGlyphEnd) continue;
    if (glyph == kGlyphCount) throw AssetError(file, "has more than 50 glyphs");
    table[glyph++] = static_cast<std::uint16_t>(start * kGroupBytes);
    start = g + 1;
  }
  if (glyph != kGlyphCount)
    throw AssetError(file, "has " + std::to_string(glyph) + " glyphs, 50 expected");
  return table;
}

CharMap ReadCharMap(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw AssetError(file, "cannot be opened");
  CharMap map;
  std::vector<bool> used(kGlyphCount, false);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int index = -1;
    std::string name;
    fields >> index >> name;
    const std::string at = "line " + std::to_string(n) + ": ";
    if (index < 0 || index >= kGlyphCount)
      throw AssetError(file, at + "glyph index must be 0 to 49");
    if (name != "space" && name.size() != 1)
      throw AssetError(file, at + "expected one character or \"space\"");
    const char c = name == "space" ? ' ' : name[0];
    if (map.count(c)) throw AssetError(file, at + "character '" + name + "' is mapped twice");
    if (used[index]) throw AssetError(file, at + "glyph " + std::to_string(index) + " named twice");
    used[index] = true;
    map[c] = static_cast<std::uint8_t>(index);
  }
  if (!map.count(' ')) throw AssetError(file, "has no glyph for \"space\"");
  return map;
}

void WriteCharMap(const std::filesystem::path& file, const std::vector<char>& glyph_chars) {
  std::ostringstream out;
  out << "# Glyph index and the character it draws, in the order of the font picture.\n";
  for (std::size_t i = 0; i < glyph_chars.size(); ++i) {
    out << i << ' ';
    if (glyph_chars[i] == ' ')
      out << "space";
    else
      out << glyph_chars[i];
    out << '\n';
  }
  WriteAssetFile(file, out.str());
}

}  // namespace qor::assets
