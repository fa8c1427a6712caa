#include "tools/assets/palette_file.h"

#include <fstream>
#include <sstream>
#include <string>

#include "tools/assets/asset_error.h"
#include "tools/assets/asset_file.h"

namespace qor::assets {

std::uint8_t To8(std::uint8_t v6) {
  return static_cast<std::uint8_t>((v6 * 255 + 31) / 63);
}

std::uint8_t To6(std::uint8_t v8) {
  return static_cast<std::uint8_t>((v8 * 63 + 127) / 255);
}

Rgb8 ToRgb8(Dac c) {
  return {To8(c.r), To8(c.g), To8(c.b)};
}
Dac ToDac(Rgb8 c) {
  return {To6(c.r), To6(c.g), To6(c.b)};
}

std::vector<std::uint8_t> DacBytes(const Palette& palette) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(palette.size() * 3);
  for (const Dac& c : palette) {
    bytes.push_back(c.r);
    bytes.push_back(c.g);
    bytes.push_back(c.b);
  }
  return bytes;
}

Palette ReadPaletteFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw AssetError(file, "cannot be opened");
  std::string magic, version;
  int count = -1;
  in >> magic >> version >> count;
  if (magic != "JASC-PAL" || version != "0100")
    throw AssetError(file, "is not a JASC-PAL palette file");
  if (count < 1 || count > 256) throw AssetError(file, "colour count must be 1 to 256");
  Palette palette;
  for (int i = 0; i < count; ++i) {
    int r = -1, g = -1, b = -1;
    if (!(in >> r >> g >> b))
      throw AssetError(file, "colour " + std::to_string(i) + " is missing or not numeric");
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
      throw AssetError(file, "colour " + std::to_string(i) + " has a component outside 0..255");
    palette.push_back(ToDac({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                             static_cast<std::uint8_t>(b)}));
  }
  return palette;
}

void WritePaletteFile(const std::filesystem::path& file, const Palette& palette) {
  std::ostringstream out;
  out << "JASC-PAL\n0100\n" << palette.size() << "\n";
  for (const Dac& c : palette) {
    const Rgb8 e = ToRgb8(c);
    out << int{e.r} << ' ' << int{e.g} << ' ' << int{e.b} << "\n";
  }
  WriteAssetFile(file, out.str());
}

void PlacePalette(std::vector<Rgb8>& png_palette, int start, const Palette& palette) {
  if (png_palette.size() < 256) png_palette.resize(256);
  for (std::size_t i = 0; i < palette.size() && start + i < 256; ++i)
    png_palette[start + i] = ToRgb8(palette[i]);
}

}  // namespace qor::assets
