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
  // Width in groups of each glyph, from its start to its end marker.
  auto groups_of = [&](int g) {
    const int first = t.glyph_table[g] / kGroupBytes;
    int n = 1;
    while (first + n <= kFontGroups && font.At((first + n - 1) * 4 + 3, 35) != kGlyphEnd) ++n;
    return n;
  };
  int font_rows = 1;
  for (int g = 0, x = kMargin; g < kGlyphCount; ++g) {  // the rows the glyphs wrap into
    if (x + groups_of(g) * 4 > kWidth - kMargin) x = kMargin, ++font_rows;
    x += groups_of(g) * 4 + 6;
  }
  constexpr int kTextRows = 8;
  const int text_top = font_top + font_rows * 46 + kMargin;
  const int strips_top = text_top + kTextRows * 40 + kMargin;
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
    const int first = t.glyph_table[g] / kGroupBytes, groups = groups_of(g);
    if (x + groups * 4 > kWidth - kMargin) x = kMargin, y += 46;
    for (int j = 0; j < kFontHeight; ++j)
      for (int i = 0; i < groups * 4; ++i)
        c.Put(x + i, y + j, ToRgb8(font_dac[font.At(first * 4 + i, j)]));
    c.Fill(x, y + 38, 2, 4, {200, 60, 60});
    x += groups * 4 + 6;
  }
  // The start of the scroll text as the scroller draws it; control codes as bars: pause
  // red, ring restart blue, text restart green.
  x = kMargin, y = text_top;
  for (std::size_t k = 1; k < t.scroll_text.size() && y < text_top + kTextRows * 40; ++k) {
    const std::uint8_t code = t.scroll_text[k];
    if (code >= kGlyphCount) {
      const Rgb8 bar = code == 178   ? Rgb8{220, 40, 40}
                       : code == 177 ? Rgb8{60, 90, 230}
                                     : Rgb8{40, 200, 60};
      c.Fill(x, y, 3, kFontHeight, bar);
      x += 5;
      continue;
    }
    const int first = t.glyph_table[code] / kGroupBytes, groups = groups_of(code);
    if (x + groups * 4 > kWidth - kMargin) x = kMargin, y += 40;
    if (y >= text_top + kTextRows * 40) break;
    for (int j = 0; j < kFontHeight; ++j)
      for (int i = 0; i < groups * 4; ++i)
        c.Put(x + i, y + j, ToRgb8(font_dac[font.At(first * 4 + i, j)]));
    x += groups * 4;
  }
  c.Strip(kMargin, strips_top, t.font_palette);
  c.Strip(kMargin, strips_top + 18, t.title_gradient);
  c.Strip(kMargin, strips_top + 36, t.accent_palette);
  c.Strip(kMargin, strips_top + 54, t.picture_palette);
  WriteRgbPng(out, kWidth, strips_top + 6 * 14 + 5 * 4 + kMargin, c.rgb());
}

}  // namespace qor::assets
