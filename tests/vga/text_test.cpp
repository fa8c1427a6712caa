// Text mode 3 as the card draws it: glyph cells through the attribute palette and the
// DAC, the ninth column, blinking and the hardware cursor.
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/vga_font.h"
#include "tests/vga/frame_capture.h"

namespace qor::vgatest {
namespace {

// EGA colours of the mode 3 palette, by attribute colour number.
const std::uint32_t kYellow = Rgb(63, 63, 21);    // 14
const std::uint32_t kBlue = Rgb(0, 0, 42);        // 1
const std::uint32_t kWhite = Rgb(63, 63, 63);     // 15
const std::uint32_t kGrey = Rgb(42, 42, 42);      // 7
const std::uint32_t kDarkGrey = Rgb(21, 21, 21);  // 8
const std::uint32_t kBlack = 0;

class TextMode : public ::testing::Test, protected CapturingMachine {
 protected:
  void Put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    auto off = static_cast<std::uint16_t>((row * 80 + column) * 2);
    m.mem().Write8(0xB800, off, ch);
    m.mem().Write8(0xB800, static_cast<std::uint16_t>(off + 1), attr);
  }
  void AttrMode(std::uint8_t value) {
    m.In(0x3DA);
    m.Out(0x3C0, 0x30);
    m.Out(0x3C0, value);
  }
};

TEST_F(TextMode, GlyphCellsThroughPaletteAndDac) {
  Put(3, 2, 'A', 0x1E);
  const Frame& f = Drawn(1);
  ASSERT_EQ(f.width, 720);
  for (int row = 0; row < 16; ++row) {
    std::uint8_t bits = platform::kFont8x16['A' * 16 + row];
    for (int dot = 0; dot < 9; ++dot) {
      bool lit = dot < 8 && ((bits >> (7 - dot)) & 1);
      EXPECT_EQ(f.At(3 * 9 + dot, 2 * 16 + row), lit ? kYellow : kBlue) << row << "," << dot;
    }
  }
  // A DAC change recolours the text: colour 14 is DAC entry 0x3E in mode 3.
  m.Out(0x3C8, 0x3E);
  for (int c : {10, 20, 30}) m.Out(0x3C9, static_cast<std::uint8_t>(c));
  const Frame& g = Drawn(2);
  int lit_dot = 0;
  while (!((platform::kFont8x16['A' * 16 + 5] >> (7 - lit_dot)) & 1)) ++lit_dot;
  EXPECT_EQ(g.At(3 * 9 + lit_dot, 2 * 16 + 5), Rgb(10, 20, 30));
}

// The ninth dot repeats the eighth only for 0xC0..0xDF, and only with line graphics on.
TEST_F(TextMode, NinthColumn) {
  struct Case {
    std::uint8_t ch;
    std::uint8_t mode;
    bool ninth_lit;
  } cases[] = {{0xDB, 0x0C, true}, {0xC4, 0x0C, true}, {0xDB, 0x08, false}, {0xB2, 0x0C, false}};
  std::int64_t frame = 1;
  for (const Case& c : cases) {
    RunTo(m, frame - 1, 420);  // change in the vertical blank before the frame
    Put(0, 0, c.ch, 0x0F);
    AttrMode(c.mode);
    const Frame& f = Drawn(frame);
    frame += 2;
    int row = 0;
    while (!(platform::kFont8x16[c.ch * 16 + row] & 1)) ++row;  // a row with the 8th dot lit
    EXPECT_EQ(f.At(7, row), kWhite) << std::hex << int{c.ch};
    EXPECT_EQ(f.At(8, row), c.ninth_lit ? kWhite : kBlack) << std::hex << int{c.ch};
  }
}

// Attribute bit 7 blinks the character every 16 frames with blink on (shown in frames
// 0..15, hidden in 16..31, ...); with blink off it selects a bright background instead.
TEST_F(TextMode, BlinkingAndBrightBackground) {
  Put(0, 0, 0xDB, 0x8F);
  struct Case {
    std::uint8_t mode;
    std::int64_t frame;
    std::uint32_t colour;
  } cases[] = {{0x0C, 15, kWhite}, {0x0C, 16, kBlack}, {0x0C, 31, kBlack}, {0x0C, 32, kWhite},
               {0x0C, 47, kWhite}, {0x0C, 48, kBlack}, {0x04, 52, kWhite}};
  for (const Case& c : cases) {
    RunTo(m, c.frame - 1, 420);
    AttrMode(c.mode);
    const Frame& f = Drawn(c.frame);
    EXPECT_EQ(f.At(2, 5), c.colour) << "frame " << c.frame;
  }
  Put(0, 0, ' ', 0x8F);  // blank cell: only the background shows
  RunTo(m, 60, 420);
  AttrMode(0x04);
  EXPECT_EQ(Drawn(61).At(2, 5), kDarkGrey);
  AttrMode(0x0C);
  EXPECT_EQ(Drawn(62).At(2, 5), kBlack);
}

// The cursor's lines come from the start/end registers, its cell from the location
// registers; it shows in the cell's foreground colour and toggles every 8 frames.
TEST_F(TextMode, HardwareCursor) {
  Put(5, 1, ' ', 0x07);
  m.bios().SetCursorPosition(1, 5);
  auto lit_rows = [&](const Frame& f) {
    std::vector<int> rows;
    for (int r = 0; r < 16; ++r)
      if (f.At(5 * 9 + 4, 16 + r) == kGrey) rows.push_back(r);
    return rows;
  };
  EXPECT_EQ(lit_rows(Drawn(1)), (std::vector<int>{13, 14}));  // mode 3: lines 13..14
  EXPECT_TRUE(lit_rows(Drawn(8)).empty());
  EXPECT_EQ(lit_rows(Drawn(16)).size(), 2u);
  Crtc(m, 0x0A, 0x02);
  Crtc(m, 0x0B, 0x04);
  EXPECT_EQ(lit_rows(Drawn(17)), (std::vector<int>{2, 3, 4}));
  Crtc(m, 0x0A, 0x22);  // bit 5: hidden
  EXPECT_TRUE(lit_rows(Drawn(18)).empty());
}

// When the cursor blinks, only its own lines change: every other line is as before.
TEST_F(TextMode, OnlyTheCursorsLinesChangeWhenItBlinks) {
  Put(5, 1, 'A', 0x07);
  m.bios().SetCursorPosition(1, 5);
  Drawn(6);
  const Frame& on = Drawn(7);
  const Frame& off = Drawn(8);  // the cursor's phase turns
  for (int line = 0; line < 400; ++line) {
    const bool cursor = line == 16 + 13 || line == 16 + 14;
    EXPECT_EQ(off.unchanged[static_cast<std::size_t>(line)], cursor ? 0 : 1) << "line " << line;
    EXPECT_EQ(on.unchanged[static_cast<std::size_t>(line)], 1) << "line " << line;
  }
  EXPECT_EQ(on.At(5 * 9 + 4, 16 + 13), kGrey);
  EXPECT_NE(off.At(5 * 9 + 4, 16 + 13), kGrey);
}

}  // namespace
}  // namespace qor::vgatest
