#include "frontend/realtime/text_dump.h"

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/text_layer.h"

namespace qor::frontend {
namespace {

TEST(TextDump, Cp437BecomesUtf8) {
  struct Case {
    std::uint8_t ch;
    const char* utf8;
  };
  const Case cases[] = {
      {'A', "A"},       {0x00, " "},      {0x01, "\u263A"}, {0x7F, "\u2302"}, {0x81, "\u00FC"},
      {0xB3, "\u2502"}, {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xD5, "\u2552"}, {0xDB, "\u2588"},
      {0xE1, "\u00DF"}, {0xFB, "\u221A"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.ch), c.utf8) << int(c.ch);
}

TEST(TextDump, PrintsRowsWithoutTrailingBlanks) {
  platform::Machine m;
  platform::TextLayer& t = m.text();
  t.ClrScr();
  t.WriteLn("\xD5\xCD\xB8 TORVA");
  t.GotoXY(3, 3);
  t.Write("x");
  t.GotoXY(1, 20);  // the cursor below the text adds no rows
  EXPECT_EQ(DumpTextScreen(m, false), "\u2552\u2550\u2555 TORVA\n\n  x\n");
}

TEST(TextDump, AnsiColoursFollowAttributes) {
  platform::Machine m;
  platform::TextLayer& t = m.text();
  t.ClrScr();
  t.TextColor(14);
  t.TextBackground(1);
  t.Write("Y");
  t.TextColor(7);
  t.TextBackground(0);
  t.Write("g");
  t.TextColor(4 + 128);
  t.Write("r");
  // Yellow (bright brown) on blue; grey on black; blinking red on black.
  EXPECT_EQ(DumpTextScreen(m, true), "\x1b[0;93;44mY\x1b[0;37;40mg\x1b[0;31;40;5mr\x1b[0m\n");
}

TEST(TextDump, NothingInGraphicsMode) {
  platform::Machine m;
  m.text().Write("text");
  m.bios().SetVideoMode(0x13);
  EXPECT_EQ(DumpTextScreen(m, false), "");
}

}  // namespace
}  // namespace qor::frontend
