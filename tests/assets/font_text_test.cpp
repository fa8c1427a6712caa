// The font's glyph end markers, the glyph table read from them, and the scroll text markup.
#include <gtest/gtest.h>

#include <fstream>

#include "testkit/fixtures.h"
#include "tools/assets/asset_error.h"
#include "tools/assets/font_pack.h"
#include "tools/assets/scroll_text.h"

namespace qor::assets {
namespace {

// A font picture of 50 glyphs, glyph g being (g % 3) + 1 groups wide, a dot of colour
// g % 48 in each group, and the markers in place. Returns the first group of each glyph.
std::vector<int> MakeFont(IndexedImage& im) {
  im = IndexedImage(kFontGroups * kGroupWidth, kFontHeight);
  std::vector<int> starts;
  int group = 0;
  for (int g = 0; g < kGlyphCount; ++g) {
    starts.push_back(group);
    const int width = g % 3 + 1;
    for (int k = 0; k < width; ++k)
      im.At((group + k) * 4 + 1, 17) = static_cast<std::uint8_t>(g % 48);
    group += width;
    im.At(group * 4 - 1, 35) = kGlyphEnd;
  }
  return starts;
}

TEST(Font, GlyphTableFollowsTheMarkers) {
  IndexedImage im;
  const std::vector<int> starts = MakeFont(im);
  const auto font = PackFont(im, "font.png");
  ASSERT_EQ(font.size(), 54000u);
  const auto table = GlyphTableFromFont(font, "font.png");
  for (int g = 0; g < kGlyphCount; ++g) EXPECT_EQ(table[g], starts[g] * 144) << "glyph " << g;
  // Group layout: row r of group n is bytes n * 144 + 4 r .. + 3.
  EXPECT_EQ(font[starts[5] * 144 + 17 * 4 + 1], 5);
  EXPECT_EQ(UnpackFont(font).pixels, im.pixels);
}

TEST(Font, RefusesBrokenPictures) {
  const struct {
    const char* what;
    void (*spoil)(IndexedImage&);
    const char* fault;
  } cases[] = {
      {"marker off its place", [](IndexedImage& im) { im.At(6, 35) = 255; }, "(6, 35)"},
      {"marker in the wrong row", [](IndexedImage& im) { im.At(1499, 20) = 255; }, "(1499, 20)"},
      {"colour above 47", [](IndexedImage& im) { im.At(2, 3) = 48; }, "colour 48 at pixel (2, 3)"},
      {"a glyph too few", [](IndexedImage& im) { im.At(3, 35) = 0; }, "49 glyph end markers"},
      {"a glyph too many", [](IndexedImage& im) { im.At(1499, 35) = 255; }, "51 glyph end markers"},
      {"wrong size", [](IndexedImage& im) { im = IndexedImage(1496, 36); }, "1500 x 36"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexedImage im;
    MakeFont(im);
    c.spoil(im);
    try {
      PackFont(im, "art/font.png");
      ADD_FAILURE() << "accepted";
    } catch (const AssetError& e) {
      EXPECT_EQ(e.file(), "art/font.png");
      EXPECT_NE(e.fault().find(c.fault), std::string::npos) << e.what();
    }
  }
}

TEST(Font, CharacterMapFaults) {
  testkit::TempDir dir;
  const auto file = dir.path() / "charmap.txt";
  auto write = [&](const char* text) { std::ofstream(file) << text; };
  write("# notes\n0 space\n1 A\n49 !\n");
  EXPECT_EQ(ReadCharMap(file), (CharMap{{' ', 0}, {'A', 1}, {'!', 49}}));
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      {"0 space\n50 A\n", "line 2: glyph index must be 0 to 49"},
      {"0 space\n1 AB\n", "line 2: expected one character"},
      {"0 space\n1 A\n2 A\n", "line 3: character 'A' is mapped twice"},
      {"0 space\n1 A\n1 B\n", "line 3: glyph 1 named twice"},
      {"1 A\n", "no glyph for \"space\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    try {
      ReadCharMap(file);
      ADD_FAILURE() << "accepted";
    } catch (const AssetError& e) {
      EXPECT_EQ(e.file(), file);
      EXPECT_NE(e.fault().find(c.fault), std::string::npos) << e.what();
    }
  }
}

CharMap SmallMap() {
  return {{' ', 0}, {'A', 1}, {'B', 2}, {'!', 3}};
}

TEST(ScrollText, MarkupBecomesControlCodes) {
  const struct {
    const char* text;
    std::vector<std::uint8_t> want;
  } cases[] = {
      {"AB{RESTART}", {0, 1, 2, 64}},
      {"ab!{PAUSE}{RESTART}", {0, 1, 2, 3, 178, 64}},
      {"A\nB\n{RESTART}", {0, 1, 0, 2, 0, 64}},
      {"# a note\n\nA{BLANKS 3}{RING}B\n{RESTART}", {0, 1, 0, 0, 0, 177, 2, 0, 64}},
      {"A\r\n{RESTART}\r\n", {0, 1, 0, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CompileScrollText(c.text, SmallMap(), "t.txt"), c.want);
  }
}

TEST(ScrollText, FaultsNameTheirPlace) {
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      {"AB", "must end with {RESTART}"},
      {"A{RESTART}B", "line 1, column 11: text after {RESTART}"},
      {"A{RESTART}\nB", "line 2, column 1: text after {RESTART}"},
      {"A\nAC{RESTART}", "line 2, column 2: character 'C' has no glyph"},
      {"{WAIT}{RESTART}", "unknown markup {WAIT}"},
      {"A{RING}{RING}{RESTART}", "{RING} right after {RING}"},
      {"A{BLANKS 0}{RESTART}", "{BLANKS n} needs n from 1 to 1000"},
      {"A{BLANKS x}{RESTART}", "{BLANKS n} needs n from 1 to 1000"},
      {"A{PAUSE{RESTART}", "unknown markup {PAUSE{RESTART}"},
      {"A{PAUSE", "'{' without '}'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      CompileScrollText(c.text, SmallMap(), "words.txt");
      ADD_FAILURE() << "accepted";
    } catch (const AssetError& e) {
      EXPECT_EQ(e.file(), "words.txt");
      EXPECT_NE(e.fault().find(c.fault), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qor::assets
