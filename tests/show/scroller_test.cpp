// The scroller on its own: codes of the text, the ring of columns and its four copies,
// ScrollOffset, pauses and restarts.
#include <gtest/gtest.h>

#include "tests/show/show_rig.h"

namespace qor::show_test {
namespace {

class ScrollerTest : public ::testing::Test {
 protected:
  // A font of 375 column groups where group g, byte i holds 1 + (g + i) mod 47, and
  // glyph k starts at group 10 k and is k + 1 groups wide.
  ScrollerTest() : rig(std::nullopt) {
    rig.p.vga.SetGraphicsMode();
    font = rig.p.vga.AllocBytes(54000);
    rig.p.main_part.FontBuffer = font;
    for (std::uint32_t g = 0; g < 375; ++g)
      for (std::uint32_t i = 0; i < 144; ++i)
        rig.m.mem().Write8(font, static_cast<std::uint16_t>(g * 144 + i),
                           static_cast<std::uint8_t>(1 + (g + i) % 47));
    for (std::uint16_t k = 0; k < 10; ++k) {
      glyphs[k] = static_cast<std::uint16_t>(10 * k * 144);
      rig.m.mem().Write8(font, static_cast<std::uint16_t>(glyphs[k] + k * 144 + 143), 255);
    }
    sc().Glyphs = glyphs;
  }
  Scroller& sc() { return rig.p.scroller; }
  void Start(std::vector<std::uint8_t> t) {
    text = std::move(t);
    sc().Text = text;
    sc().ResetScroller();
  }
  // ScrollOffset after each of n steps.
  std::vector<int> Offsets(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) {
      sc().ScrollStep();
      v.push_back(rig.p.raster.ScrollOffset);
    }
    return v;
  }
  std::uint8_t Video(std::uint32_t a) {
    return rig.m.mem().Read8(0xA000, static_cast<std::uint16_t>(a));
  }
  std::uint8_t Font(std::uint32_t a) {
    return rig.m.mem().Read8(font, static_cast<std::uint16_t>(a));
  }

  ShowRig rig;
  std::uint16_t font = 0;
  std::array<std::uint16_t, 50> glyphs{};
  std::vector<std::uint8_t> text;
};

TEST_F(ScrollerTest, FirstStepReadsTheFirstCodeAndDrawsNothing) {
  Start({9, 3, 9});
  sc().ScrollStep();
  EXPECT_EQ(sc().TextPos, 1);
  EXPECT_EQ(sc().GlyphSource, glyphs[3]);
  EXPECT_EQ(sc().RingPos, Scroller::RingStart);
  EXPECT_EQ(Video(2808), 0);
}

TEST_F(ScrollerTest, ColumnsGoToTheRingInFourCopies) {
  Start({0, 2, 2});
  sc().ScrollStep();
  for (int col = 0; col < 3; ++col) {
    sc().ScrollStep();
    std::uint32_t src = glyphs[2] + 144u * static_cast<std::uint32_t>(col);
    for (std::uint32_t r : {0u, 17u, 35u})
      for (std::uint32_t copy : {0u, 328u, 644u, 972u})
        for (std::uint32_t i = 0; i < 4; ++i)
          ASSERT_EQ(Video(2808 + 4u * static_cast<std::uint32_t>(col) + 1408 * r + copy + i),
                    Font(src + 4 * r + i))
              << "column " << col << " row " << r << " copy at +" << copy << " pixel " << i;
  }
  // Glyph 2 is three groups wide: after its last column the next code was read at once.
  EXPECT_EQ(sc().TextPos, 2);
  EXPECT_EQ(sc().GlyphSource, glyphs[2]);
}

TEST_F(ScrollerTest, OneGroupGlyphsReadTheNextCodeInTheSameStep) {
  Start({0, 0, 0, 1});
  sc().ScrollStep();
  sc().ScrollStep();
  EXPECT_EQ(sc().TextPos, 2);
  sc().ScrollStep();
  EXPECT_EQ(sc().TextPos, 3);
  EXPECT_EQ(sc().GlyphSource, glyphs[1]);
}

TEST_F(ScrollerTest, OffsetMovesHalfAColumnPairPerStepAndTheRingWraps) {
  Start({0, 9});
  auto v = Offsets(1 + 82 + 3);
  // From the values before each step: (HalfStep and 1) x 81 + CoarseScroll.
  std::vector<int> expected = {0, 0};
  for (int n = 1; n < 82; ++n) expected.push_back((n & 1) * 81 + n / 2);
  expected.push_back(0);  // 82 columns: the ring starts over without a jump code
  expected.push_back(81);
  expected.push_back(1);
  EXPECT_EQ(v, expected);
}

TEST_F(ScrollerTest, PauseStandsFor255Frames) {
  Start({0, 9, 178, 9});
  sc().ScrollStep();  // reads glyph 9 (10 groups)
  auto v = Offsets(10 + 255 + 2);
  // Ten columns, the pause code read with the last of them: the offset of ten columns
  // stands for its own frame and 255 more, then the eleventh column moves it on.
  for (int i = 10; i <= 10 + 255; ++i)
    EXPECT_EQ(v[static_cast<std::size_t>(i)], 5) << "frame " << i;
  EXPECT_EQ(v[266], 86);
  EXPECT_EQ(sc().TextPos, 3);
}

TEST_F(ScrollerTest, ControlCodes) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> text;
    int steps;
    std::uint16_t text_pos;
    std::uint16_t glyph;
    std::uint16_t ring_pos;
  };
  const std::vector<Case> cases = {
      // glyph 1 (2 groups), then 177: the ring starts over and the next byte counts.
      {"177 restarts the ring", {0, 1, 177, 4}, 3, 3, glyphs[4], 2808},
      {"190 to 192 are skipped", {0, 190, 191, 192, 5}, 1, 4, glyphs[5], 2808},
      {"64 takes byte 0 at once", {7, 0, 64}, 2, 0, glyphs[7], 2812},
      {"177 as byte 0 does not restart the ring", {177, 0, 64}, 2, 1, glyphs[0], 2812},
      {"running off the end starts over", {8, 0}, 2, 0, glyphs[8], 2812},
      {"codes without a meaning are skipped", {0, 120, 60, 6}, 1, 3, glyphs[6], 2808},
  };
  for (const auto& c : cases) {
    Start(c.text);
    for (int i = 0; i < c.steps; ++i) sc().ScrollStep();
    EXPECT_EQ(sc().TextPos, c.text_pos) << c.what;
    EXPECT_EQ(sc().GlyphSource, c.glyph) << c.what;
    EXPECT_EQ(sc().RingPos, c.ring_pos) << c.what;
  }
  // After 177 the window jumps back to the start of the ring.
  Start({0, 1, 177, 4});
  auto v = Offsets(4);
  EXPECT_EQ(v, (std::vector<int>{0, 0, 81, 0}));
}

}  // namespace
}  // namespace qor::show_test
