// qor-assets: makes the show's editable art, converts it into the archive's resources and
// the program's constant tables, and draws a contact sheet.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/assets/art.h"
#include "tools/assets/asset_error.h"
#include "tools/assets/asset_file.h"
#include "tools/assets/contact_sheet.h"
#include "tools/assets/placeholder_module.h"
#include "tools/assets/resources.h"

namespace {

constexpr const char* kUsage =
    "usage: qor-assets generate [palettes|font|title|rotation|picture|all] ASSETS_DIR\n"
    "       qor-assets convert PART ASSETS_DIR OUT_DIR  PART: rotation, title, font, picture;\n"
    "                                                 writes OUT_DIR/<NAME>.bin\n"
    "       qor-assets show-data ASSETS_DIR FILE.cpp  the program's constant show tables\n"
    "       qor-assets sheet ASSETS_DIR OUT.png       contact sheet of all pictures\n"
    "       qor-assets silent-module OUT.mod          a silent placeholder module\n"
    "       qor-assets zoom IN.png OUT.png SCALE [WRAP]  an enlarged view of a picture\n";

void WriteFile(const std::string& file, const std::vector<std::uint8_t>& bytes) {
  qor::assets::WriteAssetFile(file, bytes);
}

int Run(const std::vector<std::string>& a) {
  using namespace qor::assets;
  if (a.size() == 3 && a[0] == "generate") {
    const std::string& what = a[1];
    const std::filesystem::path dir = a[2];
    bool any = false;
    auto step = [&](const char* name, void (*fn)(const std::filesystem::path&)) {
      if (what == name || what == "all") fn(dir), any = true;
    };
    step("palettes", GeneratePalettes);
    step("font", GenerateFont);
    step("title", GenerateTitle);
    step("rotation", GenerateRotation);
    step("picture", GeneratePicture);
    if (!any) throw AssetError(what, "unknown generator");
    return 0;
  }
  if (a.size() == 4 && a[0] == "convert") {
    WriteResources(a[3], BuildPart(a[1], a[2]));
    return 0;
  }
  if (a.size() == 3 && a[0] == "show-data") {
    // Rewritten only when it changes, so that the program is not recompiled for nothing.
    const std::string text = ShowDataSource(BuildTables(a[1]));
    std::ifstream old(a[2], std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(old)),
                             std::istreambuf_iterator<char>());
    if (before != text) WriteFile(a[2], std::vector<std::uint8_t>(text.begin(), text.end()));
    return 0;
  }
  if (a.size() == 3 && a[0] == "sheet") {
    WriteContactSheet(a[1], a[2]);
    return 0;
  }
  if ((a.size() == 4 || a.size() == 5) && a[0] == "zoom") {
    const IndexedImage im = ReadIndexedPng(a[1]);
    const int scale = std::stoi(a[3]);
    const int wrap = a.size() == 5 ? std::stoi(a[4]) : im.width;
    const int bands = (im.width + wrap - 1) / wrap;
    const int w = wrap * scale, h = bands * (im.height + 2) * scale;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * h * 3), 40);
    for (int y = 0; y < im.height; ++y) {
      for (int x = 0; x < im.width; ++x) {
        const Rgb8 c = im.palette.size() > im.At(x, y) ? im.palette[im.At(x, y)] : Rgb8{};
        const int ox = (x % wrap) * scale, oy = ((x / wrap) * (im.height + 2) + y) * scale;
        for (int j = 0; j < scale; ++j)
          for (int i = 0; i < scale; ++i) {
            const std::size_t at = static_cast<std::size_t>(((oy + j) * w + ox + i) * 3);
            rgb[at] = c.r, rgb[at + 1] = c.g, rgb[at + 2] = c.b;
          }
      }
    }
    WriteRgbPng(a[2], w, h, rgb);
    return 0;
  }
  if (a.size() == 2 && a[0] == "silent-module") {
    WriteFile(a[1], SilentModule());
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qor-assets: %s\n", e.what());
    return 1;
  }
}
