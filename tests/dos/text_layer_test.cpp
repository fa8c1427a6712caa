#include "platform/text_layer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bios.h"
#include "platform/machine.h"
#include "testkit/text_screen.h"

namespace qor::platform {
namespace {

// Characters of screen row `row` (1-based), columns from..to (1-based, inclusive).
std::string Row(Machine& m, int row, int from = 1, int to = 80) {
  return testkit::TextRow(m, row - 1, from - 1, to - from + 1);
}

std::uint8_t AttrAt(Machine& m, int col, int row) {
  return testkit::TextAttr(m, row - 1, col - 1);
}

class TextLayerTest : public ::testing::Test {
 protected:
  TextLayerTest() {
    t.ClrScr();
    // Mark the whole screen, so that writes outside the window show.
    for (int row = 1; row <= 25; ++row) {
      t.GotoXY(1, row);
      t.Write(std::string(row == 25 ? 79 : 80, '.'));
    }
  }
  Machine m;
  TextLayer& t = m.text();
};

TEST_F(TextLayerTest, WrapsAndScrollsInsideTheWindow) {
  t.Window(11, 6, 20, 8);  // 10 columns, 3 rows
  EXPECT_EQ(t.WhereX(), 1);
  EXPECT_EQ(t.WhereY(), 1);
  t.ClrScr();
  t.Write("0123456789ABCDE");  // the last column wraps to the next row
  EXPECT_EQ(t.WhereX(), 6);
  EXPECT_EQ(t.WhereY(), 2);
  t.WriteLn();
  t.WriteLn("line3");
  t.Write("line4");  // passes the bottom: the window scrolls one row
  EXPECT_EQ(Row(m, 5, 9, 22), "..............");
  EXPECT_EQ(Row(m, 6, 9, 22), "..ABCDE     ..");
  EXPECT_EQ(Row(m, 7, 9, 22), "..line3     ..");
  EXPECT_EQ(Row(m, 8, 9, 22), "..line4     ..");
  EXPECT_EQ(Row(m, 9, 9, 22), "..............");
  EXPECT_EQ(t.WhereX(), 6);
  EXPECT_EQ(t.WhereY(), 3);
}

TEST_F(TextLayerTest, ControlCharactersActAsTheUnitMakesThem) {
  t.Window(5, 2, 30, 4);
  t.ClrScr();
  t.Write("abc\bX\rY\nZ\b\b\bQ\aW");  // BS stops at the window's left edge
  EXPECT_EQ(Row(m, 2, 5, 8), "YbX ");
  EXPECT_EQ(Row(m, 3, 5, 8), "QW  ");
  EXPECT_EQ(Row(m, 3, 1, 4), "....");
}

TEST_F(TextLayerTest, NumbersAreRightAlignedInTheirField) {
  struct Case {
    long value;
    int width;
    const char* shown;
  };
  const Case cases[] = {
      {42, 5, "   42|"},
      {-7, 4, "  -7|"},
      {123456, 3, "123456|"},
      {0, 0, "0|"},
  };
  for (const Case& c : cases) {
    t.GotoXY(1, 10);
    t.ClrEol();
    t.WriteNumber(c.value, c.width);
    t.Write("|");
    EXPECT_EQ(Row(m, 10, 1, static_cast<int>(std::string(c.shown).size())), c.shown) << c.value;
  }
}

TEST_F(TextLayerTest, ColoursAndBlinkBit) {
  struct Case {
    std::uint8_t fg, bg, attr;
  };
  const Case cases[] = {
      {14, 1, 0x1E},
      {7, 0, 0x07},
      {15 + 128, 4, 0xCF},
      {30, 9, 0x9E},  // 30: 14 blinking; bg 9 -> 1
  };
  for (const Case& c : cases) {
    t.TextColor(c.fg);
    t.TextBackground(c.bg);
    EXPECT_EQ(t.TextAttr(), c.attr) << int(c.fg) << "/" << int(c.bg);
  }
  t.TextColor(14);
  t.TextBackground(1);
  t.Window(3, 3, 6, 4);
  t.ClrScr();
  EXPECT_EQ(Row(m, 3, 2, 7), ".    .");
  EXPECT_EQ(AttrAt(m, 3, 3), 0x1E);
  EXPECT_EQ(AttrAt(m, 6, 4), 0x1E);
  EXPECT_EQ(AttrAt(m, 7, 4), 0x07);
}

TEST_F(TextLayerTest, PositionsOutsideTheWindowAreIgnored) {
  t.Window(10, 10, 20, 12);
  t.GotoXY(3, 2);
  for (auto [x, y] : {std::pair{0, 1}, {12, 1}, {1, 4}, {1, 0}}) {
    t.GotoXY(x, y);
    EXPECT_EQ(t.WhereX(), 3);
    EXPECT_EQ(t.WhereY(), 2);
  }
  t.Window(5, 5, 81, 25);  // off the screen: the window stays
  t.GotoXY(11, 3);
  EXPECT_EQ(t.WhereX(), 11);
}

}  // namespace
}  // namespace qor::platform

namespace qor::platform {
namespace {

TEST(TextLayerBreak, CtrlBreakEndsProgramAtNextWriteOnlyWhenChecked) {
  for (bool check : {true, false}) {
    Machine m;
    TextLayer& t = m.text();
    t.ClrScr();
    t.SetCheckBreak(check);
    for (int b : {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}) m.kbc().Send(static_cast<std::uint8_t>(b));
    m.Spend(Millis(10));
    int code = -1;
    try {
      t.Write("after");
    } catch (const ProgramExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, check ? 255 : -1);
    EXPECT_EQ(Row(m, 1, 1, 5), check ? "^C   " : "after");
    EXPECT_EQ(m.bios().PeekKey().has_value(), !check);  // the break's empty key is dropped
  }
}

}  // namespace
}  // namespace qor::platform
