#include "frontend/realtime/key_script.h"

#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace qor::frontend {
namespace {

using platform::Millis;
using platform::Seconds;
using Bytes = std::vector<std::uint8_t>;

TEST(KeyScript, ParsesTimesNamesAndActions) {
  struct Case {
    const char* script;
    std::vector<KeyEvent> events;
  };
  const platform::Time f1200 = platform::Vga::FrameStart(1200);
  const Case cases[] = {
      {"2.5:Enter", {{Seconds(2.5), {0x1C}}, {Seconds(2.5) + kKeyTapLength, {0x9C}}}},
      {"10:Space+, 12:space-", {{Seconds(10), {0x39}}, {Seconds(12), {0xB9}}}},
      {"f1200:Delete-", {{f1200, {0xE0, 0xD3}}}},
      {"0:PgDn+,0:j+,.5:7+,1:F2+",
       {{0, {0xE0, 0x51}}, {0, {0x24}}, {Seconds(0.5), {0x08}}, {Seconds(1), {0x3C}}}},
      {"3:CtrlBreak+", {{Seconds(3), {0x1D, 0xE0, 0x46}}}},
      {"3:Plus+,3:Minus+,3:ScrollLock+",
       {{Seconds(3), {0x4E}}, {Seconds(3), {0x4A}}, {Seconds(3), {0x46}}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    KeyScript s = ParseKeyScript(c.script);
    EXPECT_EQ(s.error, "") << c.script;
    EXPECT_EQ(s.events, c.events) << c.script;
  }
}

TEST(KeyScript, RefusesMalformedEntries) {
  for (const char* bad :
       {"Enter", "x:Enter", "-1:Enter", "f:Enter", "f12.5:Enter", "1:", "1:Enterr",
        "1:Enter,,2:Esc", "1:+", "1e400:Esc", "f9000000000000:Esc"})  // past the clock's range
    EXPECT_NE(ParseKeyScript(bad).error, "") << bad;
}

TEST(KeyScript, EveryNamedKeyHasMatchingBreakCodes) {
  for (const char* name :
       {"Enter", "Esc",        "Space", "Delete", "Up",  "Down", "Left",  "Right",
        "PgUp",  "PgDn",       "F1",    "F2",     "F10", "Plus", "Minus", "J",
        "N",     "ScrollLock", "A",     "z",      "0",   "9"}) {
    std::optional<KeyCodes> k = LookupKey(name);
    ASSERT_TRUE(k) << name;
    ASSERT_EQ(k->press.size(), k->release.size()) << name;
    EXPECT_EQ(k->release.back(), k->press.back() | 0x80) << name;
    if (k->press.size() == 2) {
      EXPECT_EQ(k->press[0], 0xE0) << name;
    }
  }
}

// Keys of a script arrive at the BIOS at their times, as the words a program reads.
TEST(KeyScript, ScheduledKeysReachTheBiosAtTheirTimes) {
  platform::Machine m;
  ScheduleKeys(m, ParseKeyScript("0.5:N,1:Up,f140:Esc").events);
  struct Want {
    std::uint16_t word;
    platform::Time at;
  };
  const Want want[] = {
      {0x316E, Seconds(0.5)}, {0x4800, Seconds(1)}, {0x011B, platform::Vga::FrameStart(140)}};
  for (const Want& w : want) {
    EXPECT_EQ(m.bios().ReadKey(), w.word);
    EXPECT_GE(m.Now(), w.at);
    EXPECT_LT(m.Now(), w.at + Millis(2));
  }
}

TEST(KeyScript, HeldSpaceStaysAtPortAndDeleteReleaseShows211) {
  platform::Machine m;
  m.pic().SetImr(0x02);  // the show masks the keyboard line and reads the port
  ScheduleKeys(m, ParseKeyScript("1:Space+,2:Delete").events);
  m.Spend(Seconds(1.5));
  EXPECT_EQ(m.In(0x60), 57);
  // Unread bytes wait in the controller; each read lets the next one in.
  m.Spend(Seconds(1));
  std::vector<std::uint8_t> seen;
  for (int i = 0; i < 4; ++i) {
    seen.push_back(m.In(0x60));
    m.Spend(Millis(1));
  }
  EXPECT_EQ(seen, (Bytes{0xE0, 0x53, 0xE0, 211}));
}

}  // namespace
}  // namespace qor::frontend
