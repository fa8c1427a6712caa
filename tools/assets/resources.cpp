#include "tools/assets/resources.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/assets/asset_error.h"
#include "tools/assets/asset_file.h"
#include "tools/assets/frame_delta.h"
#include "tools/assets/planar.h"
#include "tools/assets/scroll_text.h"
#include "tools/qorpack/encoder.h"

namespace qor::assets {
namespace {

std::string Pixel(int x, int y) {
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

void CheckScreenSize(const IndexedImage& image, const std::filesystem::path& file) {
  if (image.width != kScreenWidth || image.height != kScreenHeight)
    throw AssetError(file, "must be 320 x 200 pixels, not " + std::to_string(image.width) + " x " +
                               std::to_string(image.height));
}

}  // namespace

std::vector<std::uint8_t> ConvertTitle(const IndexedImage& image,
                                       const std::filesystem::path& file) {
  if (image.width != kScreenWidth || image.height < 1 || image.height > kScreenHeight)
    throw AssetError(file, "title must be 320 pixels wide and 1 to 200 rows high");
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.At(x, y) >= kTitleColours)
        throw AssetError(file, "colour " + std::to_string(image.At(x, y)) + " at " + Pixel(x, y) +
                                   " is outside the title colours 0..89");
  return image.pixels;
}

std::vector<std::uint8_t> ConvertPicture(const IndexedImage& image,
                                         const std::filesystem::path& file, Palette* palette) {
  CheckScreenSize(image, file);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int v = image.At(x, y);
      if (v != 0 && (v < kPictureFirst || v >= kPictureFirst + kPictureColours))
        throw AssetError(file, "colour " + std::to_string(v) + " at " + Pixel(x, y) +
                                   " is outside the picture colours 0 and 64..237");
    }
  }
  if (image.palette.size() < kPictureFirst + kPictureColours)
    throw AssetError(file, "PNG palette must have at least 238 entries");
  palette->clear();
  for (int i = 0; i < kPictureColours; ++i)
    palette->push_back(ToDac(image.palette[kPictureFirst + i]));
  return ToPlanar(image.pixels);
}

std::vector<std::vector<std::uint8_t>> CutFrameStream(std::span<const std::uint8_t> stream) {
  return SplitStream(stream, kFramePieces, kPieceLimit, [](std::span<const std::uint8_t> frame) {
    return qor::pack::CompressEntry(frame).size();
  });
}

std::vector<std::vector<std::uint8_t>> ConvertFrames(
    const std::vector<std::vector<std::uint8_t>>& pictures, const std::filesystem::path& dir) {
  if (pictures.size() < 2)
    throw AssetError(dir, "needs at least two frames (the loop restarts at the second)");
  if (pictures.back() != pictures.front())
    throw AssetError(dir,
                     "the last frame must equal the first, so that the loop from the "
                     "second frame joins without a jump");
  const std::vector<std::uint8_t> stream = EncodeStream(pictures);
  if (stream.size() > kFrameBlockBytes)
    throw AssetError(dir, "frame stream is " + std::to_string(stream.size()) +
                              " bytes, more than the frame block's 370000");
  auto pieces = CutFrameStream(stream);
  if (pieces.empty())
    throw AssetError(dir,
                     "a single frame needs more than 64000 bytes; the stream cannot be "
                     "cut into six resources");
  return pieces;
}

Palette ReadPaletteOfSize(const std::filesystem::path& file, std::size_t colours) {
  Palette p = ReadPaletteFile(file);
  if (p.size() != colours)
    throw AssetError(file, "has " + std::to_string(p.size()) + " colours, " +
                               std::to_string(colours) + " expected");
  return p;
}

std::vector<std::filesystem::path> FrameFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%02d.png", n);
    if (!std::filesystem::exists(dir / name)) break;
    files.push_back(dir / name);
  }
  // A frame left out of the numbering would silently drop the frames after it.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("frame", 0) == 0 && entry.path().extension() == ".png" &&
        std::find(files.begin(), files.end(), entry.path()) == files.end())
      throw AssetError(entry.path(), "is not part of the frame sequence frame01.png to frame" +
                                         std::string(files.size() < 9 ? "0" : "") +
                                         std::to_string(files.size()) +
                                         ".png; frames must be numbered without gaps");
  }
  return files;
}

std::vector<std::uint8_t> ReadFramePicture(const std::filesystem::path& file) {
  const IndexedImage image = ReadIndexedPng(file);
  CheckScreenSize(image, file);
  return image.pixels;
}

std::vector<Resource> BuildPart(const std::string& part, const std::filesystem::path& dir) {
  std::vector<Resource> out;
  if (part == "rotation") {
    const Palette rotation = ReadPaletteOfSize(dir / "palettes/rotation.pal", 256);
    std::vector<std::vector<std::uint8_t>> frames;
    for (const auto& f : FrameFiles(dir / "rotation")) frames.push_back(ReadFramePicture(f));
    auto pieces = ConvertFrames(frames, dir / "rotation");
    for (int i = 0; i < kFramePieces; ++i)
      out.push_back({"QORROT" + std::to_string(i) + " ", std::move(pieces[i])});
    out.push_back({"QORRGB  ", DacBytes(rotation)});
  } else if (part == "title") {
    const auto file = dir / "title/torva.png";
    out.push_back({"TORVA   ", ConvertTitle(ReadIndexedPng(file), file)});
  } else if (part == "font") {
    const auto file = dir / "font/font.png";
    out.push_back({"FONT    ", PackFont(ReadIndexedPng(file), file)});
  } else if (part == "picture") {
    const auto file = dir / "picture/qorpic.png";
    Palette unused;
    out.push_back({"QORPIC  ", ConvertPicture(ReadIndexedPng(file), file, &unused)});
  } else {
    throw AssetError(part, "unknown part (rotation, title, font, picture)");
  }
  return out;
}

ShowTables BuildTables(const std::filesystem::path& dir) {
  ShowTables t;
  t.title_gradient = ReadPaletteOfSize(dir / "palettes/title_gradient.pal", 41);
  t.font_palette = ReadPaletteOfSize(dir / "palettes/font.pal", 60);
  t.accent_palette = ReadPaletteOfSize(dir / "palettes/accent.pal", 16);
  const auto font_file = dir / "font/font.png";
  t.glyph_table = GlyphTableFromFont(PackFont(ReadIndexedPng(font_file), font_file), font_file);
  t.scroll_text = ReadScrollText(dir / "scrolltext.txt", ReadCharMap(dir / "font/charmap.txt"));
  const auto picture_file = dir / "picture/qorpic.png";
  ConvertPicture(ReadIndexedPng(picture_file), picture_file, &t.picture_palette);
  return t;
}

BuiltAssets BuildAssets(const std::filesystem::path& dir) {
  BuiltAssets built;
  built.tables = BuildTables(dir);
  for (const char* part : {"rotation", "title", "font", "picture"}) {
    auto r = BuildPart(part, dir);
    built.resources.insert(built.resources.end(), r.begin(), r.end());
  }
  return built;
}

void WriteResources(const std::filesystem::path& out_dir, const std::vector<Resource>& resources) {
  if (const std::string why = platform::MakeHostFolders(out_dir); !why.empty())
    throw AssetError(out_dir, why);
  for (const Resource& r : resources) {
    std::string stem = r.name;
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    WriteAssetFile(out_dir / (stem + ".bin"), r.bytes);
  }
}

namespace {

template <typename T>
void EmitArray(std::ostringstream& out, const char* type, const char* name,
               const std::vector<T>& values, bool vector, const char* comment) {
  out << "\n// " << comment << "\n";
  if (vector)
    out << "const std::vector<" << type << "> " << name << " = {";
  else
    out << "const std::array<" << type << ", " << values.size() << "> " << name << " = {";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out << (i % 12 == 0 ? "\n    " : " ") << static_cast<unsigned>(values[i]) << ",";
  }
  out << "\n};\n";
}

}  // namespace

std::string ShowDataSource(const ShowTables& t) {
  std::ostringstream out;
  out << "// The show's constant palettes, glyph table and scroll text. Generated by qor-assets\n"
         "// from assets/ (palettes, font, scrolltext.txt, picture); change those and run the\n"
         "// show-data target rather than editing this file.\n"
         "#include \"video/show_data.h\"\n\nnamespace qor {\n";
  EmitArray(out, "std::uint8_t", "TitleGradient", DacBytes(t.title_gradient), false,
            "DAC 49..89 of the title: olive black through grey greens to white.");
  EmitArray(out, "std::uint8_t", "PicturePalette", DacBytes(t.picture_palette), false,
            "DAC 64..237: the main picture's colours.");
  EmitArray(out, "std::uint8_t", "FontPalette", DacBytes(t.font_palette), false,
            "DAC 1..60: green gradient (21), greys (26), near black (13).");
  EmitArray(out, "std::uint8_t", "AccentPalette", DacBytes(t.accent_palette), false,
            "DAC 239..254: magenta gradient.");
  EmitArray(out, "std::uint16_t", "GlyphTable",
            std::vector<std::uint16_t>(t.glyph_table.begin(), t.glyph_table.end()), false,
            "Font offset of each glyph's first column group.");
  EmitArray(out, "std::uint8_t", "ScrollText", t.scroll_text, true,
            "Glyph indices and control codes (177 ring, 178 pause, 64 restart).");
  out << "\n}  // namespace qor\n";
  return out.str();
}

}  // namespace qor::assets
