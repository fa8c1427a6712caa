// The committed art: it passes every check of the build, its frame stream replays the
// frames as drawn, and the tables compiled into the program are the ones made from it.
#include <gtest/gtest.h>

#include "tools/assets/frame_delta.h"
#include "tools/assets/resources.h"
#include "tools/assets/scroll_text.h"
#include "video/show_data.h"

namespace qor::assets {
namespace {

const std::filesystem::path kAssets = QOR_ASSET_DIR;

TEST(ShippedAssets, ProgramTablesAreTheOnesMadeFromTheArt) {
  const ShowTables t = BuildTables(kAssets);
  auto same = [](const auto& program, const std::vector<std::uint8_t>& built) {
    return std::vector<std::uint8_t>(program.begin(), program.end()) == built;
  };
  EXPECT_TRUE(same(TitleGradient, DacBytes(t.title_gradient)));
  EXPECT_TRUE(same(PicturePalette, DacBytes(t.picture_palette)));
  EXPECT_TRUE(same(FontPalette, DacBytes(t.font_palette)));
  EXPECT_TRUE(same(AccentPalette, DacBytes(t.accent_palette)));
  EXPECT_TRUE(std::equal(GlyphTable.begin(), GlyphTable.end(), t.glyph_table.begin()));
  EXPECT_EQ(ScrollText, t.scroll_text);
}

TEST(ShippedAssets, GlyphTableMatchesTheFontMarkers) {
  const auto font = BuildPart("font", kAssets).at(0).bytes;
  ASSERT_EQ(font.size(), 54000u);
  for (int g = 0; g < kGlyphCount; ++g) {
    const int start = GlyphTable[g];
    ASSERT_EQ(start % kGroupBytes, 0) << "glyph " << g;
    // The group before a glyph closes the glyph before it; the first glyph opens the font.
    if (g == 0) {
      EXPECT_EQ(start, 0);
    } else {
      EXPECT_EQ(font[start - 1], kGlyphEnd) << "glyph " << g;
      EXPECT_GT(start, GlyphTable[g - 1]) << "glyph " << g;
    }
  }
  for (std::uint8_t code : ScrollText)
    EXPECT_TRUE(code < kGlyphCount || code == kCodePause || code == kCodeRing ||
                code == kCodeRestart)
        << int{code};
  EXPECT_EQ(ScrollText.back(), kCodeRestart);
}

TEST(ShippedAssets, FrameStreamReplaysTheFramesAndLoops) {
  const auto parts = BuildPart("rotation", kAssets);
  ASSERT_EQ(parts.size(), 7u);
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(parts[i].name, "QORROT" + std::to_string(i) + " ");
    EXPECT_LE(parts[i].bytes.size(), kPieceLimit);
    stream.insert(stream.end(), parts[i].bytes.begin(), parts[i].bytes.end());
  }
  EXPECT_EQ(parts[6].bytes.size(), 768u);
  EXPECT_LE(stream.size(), kFrameBlockBytes);
  const auto files = FrameFiles(kAssets / "rotation");
  std::vector<std::uint8_t> shown(64000, 0);
  std::size_t pos = 0;
  for (const auto& f : files) {
    pos = DecodeFrame(stream, pos, shown);
    ASSERT_EQ(shown, ReadFramePicture(f)) << f;
  }
  EXPECT_EQ(pos + 2, stream.size()) << "the end mark follows the last frame";
  EXPECT_EQ(shown, ReadFramePicture(files.front())) << "the loop joins frame 2 again";
}

}  // namespace
}  // namespace qor::assets
