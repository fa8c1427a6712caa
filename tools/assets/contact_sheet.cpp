#include "tools/assets/contact_sheet.h"

#include <algorithm>

#include "tools/assets/font_pack.h"
#include "tools/assets/palette_file.h"
#include "tools/assets/png_io.h"
#include "tools/assets/resources.h"

namespace qor::assets {
namespace {

constexpr int kWidth = 680;
constexpr int kMargin = 8;

class Canvas {
 public:
  explicit Canvas(int height)
      : height_(height), rgb_(static_cast<std::size_t>(kWidth * height * 3), 24) {}
  void Put(int x, int y, Rgb8 c) {
    if (x < 0 || y < 0 || x >= kWidth || y >= height_) return;
    const std::size_t at = static_cast<std::size_t>((y * kWidth + x) * 3);
    rgb_[at] = c.r;
    rgb_[at + 1] = c.g;
    rgb_[at + 2] = c.b;
  }
  void Fill(int x, int y, int w, int h, Rgb8 c) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) Put(x + i, y + j, c);
  }
  // Draws an indexed picture through `dac` (256 colours), shrunk by `shrink` (box filter).
  void Picture(int x, int y, int w, int h, const std::vector<std::uint8_t>& px, const Palette& dac,
               int shrink) {
    for (int j = 0; j < h / shrink; ++j) {
      for (int i = 0; i < w / shrink; ++i) {
        int r = 0, g = 0, b = 0;
        for (int dy = 0; dy < shrink; ++dy) {
          for (int dx = 0; dx < shrink; ++dx) {
            const Rgb8 c =
                ToRgb8(dac[px[static_cast<std::size_t>((j * shrink + dy) * w + i * shrink + dx)]]);
            r += c.r, g += c.g, b += c.b;
          }
        }
        const int n = shrink * shrink;
        Put(x + i, y + j,
            {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
             static_cast<std::uint8_t>(b / n)});
      }
    }
  }
  void Strip(int x, int y, const Palette& p) {
    for (std::size_t i = 0; i < p.size(); ++i)
      Fill(x + static_cast<int>(i % 64) * 10, y + static_cast<int>(i / 64) * 14, 9, 12,
           ToRgb8(p[i]));
  }
  const std::vector<std::uint8_t>& rgb() const { return rgb_; }

 private:
  int height_;
  std::vector<std::uint8_t> rgb_;
};

Palette Dac256() {
  return Palette(256);
}

Dac Limit(Dac c, std::uint8_t level) {
  return {std::min(c.r, level), std::min(c.g, level), std::min(c.b, level)};
}

}  // namespace

void WriteContactSheet(const std::filesystem::path& dir, const std::filesystem::path& out) {
  const BuiltAssets built = BuildAssets(dir);  // everything checked before it is shown
  const ShowTables& t = built.tables;

  // The title at the top of its fade: the font colours at full level, the gradient cut at 50.
  Palette title_dac = Dac256();
  for (int i = 0; i < 60; ++i) title_dac[1 + i] = t.font_palette[i];
  for (int i = 0; i < 41; ++i) title_dac[49 + i] = Limit(t.title_gradient[i], 50);
  IndexedImage title = ReadIndexedPng(dir / "title/torva.png");
  std::vector<std::uint8_t> title_px(title.pixels);
  title_px.resize(320 * 200, 0);

  Palette picture_dac = Dac256();
  for (int i = 0; i < kPictureColours; ++i) picture_dac[kPictureFirst + i] = t.picture_palette[i];
  const IndexedImage picture = ReadIndexedPng(dir / "picture/qorpic.png");

  const Palette rotation = ReadPaletteFile(dir / "palettes/rotation.pal");
  const auto frames = FrameFiles(dir / "rotation");
  const int frame_rows = static_cast<int>((frames.size() + 3) / 4);

  const IndexedImage font = ReadIndexedPng(dir / "font/font.png");
  Palette font_dac = Dac256();
  for (int i = 0; i < 47; ++i) font_dac[1 + i] = t.font_palette[i];

  const int top = kMargin;
  const int frames_top = top + 200 + kMargin;
  const int font_top = frames_top + frame_rows * (100 + kMargin);
  int font_rows = 1;
  for (int g = 0, x = kMargin; g < kGlyphCount; ++g) {  // the rows the glyphs wrap into
    const int groups = (g + 1 < kGlyphCount ? t.glyph_table[g + 1] : t.glyph_table[g] + 9 * 144) -
                       t.glyph_table[g];
    if (x + groups / kGroupBytes * 4 > kWidth - kMargin) x = kMargin, ++font_rows;
    x += groups / kGroupBytes * 4 + 6;
  }
  const int strips_top = font_top + font_rows * 46 + kMargin;
  Canvas c(strips_top + 6 * 14 + 5 * 4 + kMargin);

  c.Picture(kMargin, top, 320, 200, title_px, title_dac, 1);
  c.Picture(kWidth - kMargin - 320, top, 320, 200, picture.pixels, picture_dac, 1);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const int x = kMargin + static_cast<int>(i % 4) * (160 + 8);
    const int y = frames_top + static_cast<int>(i / 4) * (100 + kMargin);
    c.Picture(x, y, 320, 200, ReadFramePicture(frames[i]), rotation, 2);
  }
  // Glyphs one after another as the scroller lays them, wrapped, each start ticked.
  int x = kMargin, y = font_top;
  for (int g = 0; g < kGlyphCount; ++g) {
    const int first = t.glyph_table[g] / kGroupBytes;
    const int last = g + 1 < kGlyphCount ? t.glyph_table[g + 1] / kGroupBytes : first;
    int groups = last - first;
    if (g + 1 == kGlyphCount) {
      groups = 1;
      while (font.At((first + groups - 1) * 4 + 3, 35) != kGlyphEnd) ++groups;
    }
    if (x + groups * 4 > kWidth - kMargin) x = kMargin, y += 46;
    for (int j = 0; j < kFontHeight; ++j)
      for (int i = 0; i < groups * 4; ++i)
        c.Put(x + i, y + j, ToRgb8(font_dac[font.At(first * 4 + i, j)]));
    c.Fill(x, y + 38, 2, 4, {200, 60, 60});
    x += groups * 4 + 6;
  }
  c.Strip(kMargin, strips_top, t.font_palette);
  c.Strip(kMargin, strips_top + 18, t.title_gradient);
  c.Strip(kMargin, strips_top + 36, t.accent_palette);
  c.Strip(kMargin, strips_top + 54, t.picture_palette);
  WriteRgbPng(out, kWidth, strips_top + 6 * 14 + 5 * 4 + kMargin, c.rgb());
}

}  // namespace qor::assets
