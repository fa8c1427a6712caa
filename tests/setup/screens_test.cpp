#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/text_layer.h"
#include "setup_rig.h"

namespace qor::setup_test {
namespace {

using platform::Millis;

std::string Rep(char c, std::size_t n) {
  return std::string(n, c);
}

// The strings below must outlive the runs that view them.
const std::string kSingle80 = Rep('\xC4', 80);
const std::string kPattern = " " + Rep('\xB1', 78) + " ";

TEST(DrawBox, FillsFramesAndShadowsWhatLiesBeneath) {
  Rig rig;
  FillScreen(rig.m, 'x', 0x1E);
  // Blocks in the shadow's way: one with the intensity bit in its attribute, one without.
  rig.m.mem().Write8(0xB800, (2 * 80 + 8) * 2, 0xDB);
  rig.m.mem().Write8(0xB800, (2 * 80 + 8) * 2 + 1, 0x1C);
  rig.m.mem().Write8(0xB800, (4 * 80 + 5) * 2, 0xDB);
  rig.m.mem().Write8(0xB800, (4 * 80 + 5) * 2 + 1, 0x14);
  rig.p.setup.DrawBox(2, 1, 5, 2, 4, 15);  // bright background 15 shows as 7
  ExpectRuns(rig.m,
             {
                 {0, 0, "xxxxxxxxxx", 0x1E},
                 {1, 1, "x", 0x1E},
                 {1, 2, "\xC9\xCD\xCD\xCD\xCD\xBB", 0x4F},
                 {1, 8, "xx", 0x1E},  // the top row casts no shadow
                 {2, 2, "\xBA", 0x4F},
                 {2, 3, "\xDB\xDB\xDB\xDB", 0x74},
                 {2, 7, "\xBA", 0x4F},
                 {2, 8, "\xDB", 0x08},
                 {2, 9, "x", 0x07},
                 {2, 10, "x", 0x1E},
                 {3, 2, "\xC8\xCD\xCD\xCD\xCD\xBC", 0x4F},
                 {3, 8, "xx", 0x07},
                 {4, 2, "xx", 0x1E},
                 {4, 4, "x", 0x07},
                 {4, 5, "\xDB", 0x00},
                 {4, 6, "xxxx", 0x07},
                 {4, 10, "x", 0x1E},
                 {5, 0, "xxxxxxxxxx", 0x1E},
             },
             "box");
}

TEST(DrawBox, BrightColoursLoseTheirIntensityOnlyAsBackground) {
  struct Case {
    std::uint8_t a, b, fill, frame;
  };
  for (const Case& c : {Case{4, 15, 0x74, 0x4F}, Case{15, 1, 0x1F, 0x71}, Case{7, 0, 0x07, 0x70},
                        Case{3, 0, 0x03, 0x30}}) {
    Rig rig;
    rig.p.setup.DrawBox(10, 5, 3, 2, c.a, c.b);
    EXPECT_EQ(AttrAt(rig.m, 6, 11), c.fill) << int(c.a) << "," << int(c.b);
    EXPECT_EQ(AttrAt(rig.m, 5, 10), c.frame) << int(c.a) << "," << int(c.b);
  }
}

TEST(DrawBox, ClipsAtTheScreenEdgeWithoutTouchingTheSecondPage) {
  Rig rig;
  FillScreen(rig.m, 'x', 0x1E);
  rig.m.mem().Fill(platform::FarPtr{0xB800, 4000}, 64, 0x5A);
  rig.p.setup.DrawBox(76, 22, 5, 4, 7, 0);
  ExpectRuns(
      rig.m,
      {{22, 76, "\xC9\xCD\xCD\xCD", 0x70}, {24, 76, "\xBA", 0x70}, {23, 77, "\xDB\xDB\xDB", 0x07}},
      "clipped box");
  for (std::uint16_t i = 0; i < 64; ++i) {
    ASSERT_EQ(rig.m.mem().Read8(0xB800, static_cast<std::uint16_t>(4000 + i)), 0x5A) << i;
  }
}

TEST(FormatPort, LastThreeLowerCaseHexDigits) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0x220, "220"}, {0xFFF, "fff"}, {0x1234, "234"}, {0x000, "000"}, {0xABCD, "bcd"}};
  for (auto [value, text] : cases) EXPECT_EQ(qor::Setup::FormatPort(value), text) << value;
}

TEST(CardName, ProOrVersionDigits) {
  EXPECT_EQ(qor::Setup::CardName(1, 3, 2), "Soundblaster PRO  ");
  EXPECT_EQ(qor::Setup::CardName(0, 2, 1), "Soundblaster 2.1  ");
  EXPECT_EQ(qor::Setup::CardName(0, 4, 13), "Soundblaster 4.1  ");  // first digit only
}

class SetupScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.p.setup.SetDefaultConfig();
    rig.m.bios().SetVideoMode(0x13);
    rig.p.setup.DrawSetupScreen();
  }
  Rig rig;
};

TEST_F(SetupScreen, EveryPartWhereItBelongs) {
  EXPECT_EQ(rig.m.bios().VideoMode(), 3);
  const std::string box_top = "\xC9" + Rep('\xCD', 56) + "\xBB";
  const std::string box_bottom = "\xC8" + Rep('\xCD', 56) + "\xBC";
  const std::string single_sep = "\xC7" + Rep('\xC4', 56) + "\xB6";
  const std::string double_sep = "\xCC" + Rep('\xCD', 56) + "\xB9";
  const std::string blocks_24 = Rep('\xDB', 24);
  const std::string shadow_row = Rep('\xB1', 57);
  ExpectRuns(rig.m,
             {
                 {0, 0, kSingle80, 0x17},
                 {1, 0, Rep(' ', 22), 0x17},
                 {1, 22, "TORVA Standard Demonstration Setup", 0x1E},
                 {2, 0, kSingle80, 0x17},
                 {3, 0, kPattern, 0x13},
                 {22, 0, kPattern.substr(0, 12), 0x13},
                 {23, 0, kSingle80, 0x17},
                 {24, 0, "   ", 0x07},
                 {24, 77, "   ", 0x07},  // the last cell takes the attribute of the one before
                 {4, 10, box_top, 0x70},
                 {5, 10, "\xBA", 0x70},
                 {5, 11, blocks_24, 0x07},
                 {5, 35, "Output 1:", 0x70},
                 {5, 67, "\xBA", 0x70},
                 {6, 29, "Soundblaster       : $000", 0x78},
                 {7, 10, single_sep, 0x70},
                 {8, 35, "Output 2:", 0x70},
                 {9, 29, "No sound output    : $fff", 0x78},
                 {11, 32, "Sampling Rate:", 0x70},
                 {12, 34, " 5000 286<12Mhz ", 0x78},
                 {14, 32, "Interrupt Rate:", 0x70},
                 {15, 37, "11000", 0x78},
                 {17, 35, "Speedmode", 0x70},
                 {18, 32, "Normal   Water", 0x78},
                 {19, 10, double_sep, 0x70},
                 {20, 14, "F1-Help   ENTER-accept   ESC-reject   \x18\x19\x1B\x1A to move", 0x70},
                 {21, 10, box_bottom, 0x70},
                 // The shadow over the background pattern.
                 {5, 68, "\xB1\xB1", 0x07},
                 {21, 68, "\xB1\xB1", 0x07},
                 {22, 12, shadow_row, 0x07},
                 {22, 69, "\xB1", 0x07},
                 {22, 70, "\xB1", 0x13},
             },
             "setup screen");
  const std::string contact = ScreenLines(rig.m)[24];
  EXPECT_EQ(contact.size(), 77u) << "79 characters, the last two blank";
  std::size_t separators = 0;
  for (std::size_t at = 0; (at = contact.find("   \xFE   ", at)) != std::string::npos; ++at) {
    ++separators;
  }
  EXPECT_EQ(separators, 3u);
}

TEST_F(SetupScreen, HighlightFollowsTheRowAndTheChosenSpeed) {
  // Attribute codes of the speed row, columns 32 to 45: d dim, c chosen, h highlighted.
  struct Case {
    std::uint8_t row, speed;
    const char* speed_cells;
  };
  const Case cases[] = {
      {0, 0, "ccccccdddddddd"}, {1, 1, "ddddddddcccccc"}, {2, 0, "ccccccdddddddd"},
      {3, 1, "ddddddddcccccc"}, {4, 0, "hhhhhhdddddddd"}, {4, 1, "ddddddddchhhhh"},
  };
  struct Field {
    int row, first, last;
  };
  const Field fields[] = {{6, 29, 53}, {9, 29, 53}, {12, 34, 49}, {15, 37, 41}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << int(c.row) << " speed " << int(c.speed));
    rig.p.setup.DemoConfig.SpeedMode = c.speed;
    rig.p.setup.RefreshMenu(static_cast<std::uint8_t>((c.row + 1) % 5));
    rig.p.setup.RefreshMenu(c.row);
    for (int f = 0; f < 4; ++f) {
      const std::uint8_t want = f == c.row ? 0x4F : 0x78;
      for (int col = fields[f].first; col <= fields[f].last; ++col) {
        ASSERT_EQ(AttrAt(rig.m, fields[f].row, col), want) << "field " << f << " col " << col;
      }
    }
    for (int i = 0; i < 14; ++i) {
      const char k = c.speed_cells[i];
      const std::uint8_t want = k == 'd' ? 0x78 : k == 'c' ? 0x7F : 0x4F;
      EXPECT_EQ(AttrAt(rig.m, 18, 32 + i), want) << "speed col " << 32 + i;
    }
  }
  // The highlighted value is written anew, so it shows the current setting.
  rig.p.setup.DemoConfig.RateIndex = 17;
  rig.p.setup.RefreshMenu(2);
  ExpectRuns(rig.m, {{12, 34, "22000 SB's best!", 0x4F}}, "rate");
}

TEST_F(SetupScreen, FieldsBeyondTheirRangesShowAsTheirLimits) {
  DemoConfigRecord& c = rig.p.setup.DemoConfig;
  c.Output1Device = 9;
  c.Output1Port = 0x1ABC;
  c.RateIndex = 200;
  c.InterruptIndex = 255;
  c.SpeedMode = 7;
  rig.p.setup.DrawSetupScreen();
  rig.p.setup.RefreshMenu(0);
  ExpectRuns(rig.m,
             {{6, 29, "No sound output    : $abc", 0x4F},
              {12, 34, "22000 SB's best!", 0x78},
              {15, 37, "22000", 0x78},
              {18, 40, " Water", 0x7F}},
             "limited fields");
}

// Output 1's row names its device code, whatever the port beside it. Only a code the
// setup does not know is named by what the show will do with it, which the port alone
// decides: the music plays through the card exactly when the port is 0.
TEST_F(SetupScreen, OutputOneShowsItsDeviceCodeOrElseWhatWillPlay) {
  struct Case {
    std::uint8_t device;
    std::uint16_t port;
    const char* shown;
  };
  const Case cases[] = {
      {0, 0x000, "Soundblaster       : $000"},   {1, 0xFFF, "No sound output    : $fff"},
      {7, 0x000, "Soundblaster       : $000"},   {1, 0x000, "No sound output    : $000"},
      {7, 0x220, "No sound output    : $220"},   {0, 0xFFF, "Soundblaster       : $fff"},
      {0, 0x220, "Soundblaster       : $220"},   {2, 0x000, "Soundblaster       : $000"},
      {255, 0xFFF, "No sound output    : $fff"}, {4, 0x300, "User-set port      : $300"},
      {4, 0x000, "User-set port      : $000"},
  };
  for (const Case& c : cases) {
    rig.p.setup.DemoConfig.Output1Device = c.device;
    rig.p.setup.DemoConfig.Output1Port = c.port;
    rig.p.setup.DrawSetupScreen();
    ExpectRuns(rig.m, {{6, 29, c.shown, 0x78}},
               "device " + std::to_string(c.device) + " port " + std::to_string(c.port));
  }
}

TEST_F(SetupScreen, UserSetPortShowsItsNameAndPutsTheCursorOnTheDigits) {
  rig.p.setup.DemoConfig.Output1Device = qor::Setup::kUserPortDevice;
  rig.p.setup.DemoConfig.Output1Port = 0x2A0;
  rig.p.setup.RefreshMenu(0);
  ExpectRuns(rig.m, {{6, 29, std::string(qor::Setup::kUserPortDeviceName) + " : $2a0", 0x4F}},
             "user port");
  EXPECT_EQ(rig.m.bios().CursorRow(), 6);
  EXPECT_EQ(rig.m.bios().CursorColumn(), 51);
}

TEST_F(SetupScreen, HelpBoxShowsUntilAKeyThenTheScreenComesBack) {
  rig.p.setup.RefreshMenu(2);
  const std::vector<std::uint8_t> before = ScreenBytes(rig.m);
  const platform::Time start = rig.m.Now();
  bool seen = false;
  rig.m.sched().At(start + Millis(150), [&] {
    const std::string sep = "\xC7" + Rep('\xC4', 68) + "\xB6";
    ExpectRuns(
        rig.m,
        {
            {4, 4, "\xC9" + Rep('\xCD', 68) + "\xBB", 0x30},
            {5, 4, "\xBA", 0x30},
            {5, 5, Rep('\xDB', 29), 0x03},
            {5, 34, "HELP-Screen", 0x30},
            {6, 4, sep, 0x30},
            {7, 5, "\xDB", 0x03},
            {7, 6, "Output: This demonstration features high perfomance screen splitt-", 0x30},
            {18, 6, "       to ensure best performance! For more info read !QOR.TXT", 0x30},
            {19, 5, Rep('\xDB', 68), 0x03},
            {21, 4, "\xC8" + Rep('\xCD', 68) + "\xBC", 0x30},
            {22, 5, "\xB1", 0x13},
            {22, 6, Rep('\xB1', 69), 0x07},
            {5, 74, "\xB1\xB1", 0x07},
        },
        "help box");
    seen = true;
  });
  PressKeys(rig.m, {scan::kX}, start + Millis(300));
  rig.p.setup.ShowHelp();
  EXPECT_TRUE(seen);
  EXPECT_EQ(ScreenBytes(rig.m), before);
}

TEST_F(SetupScreen, SaveFailureDialogKeepsTheScreenOnTheSecondPage) {
  rig.p.setup.RefreshMenu(0);
  const std::vector<std::uint8_t> before = ScreenBytes(rig.m);
  const platform::Time start = rig.m.Now();
  bool seen = false;
  rig.m.sched().At(start + Millis(150), [&] {
    ExpectRuns(rig.m,
               {
                   {8, 4, "\xC9" + Rep('\xCD', 69) + "\xBB", 0x4F},
                   {9, 5, Rep('\xDB', 69), 0x74},
                   {10, 11, "I'm unable to save your configuration. Please check disk!", 0x4F},
                   {11, 5, Rep('\xDB', 27), 0x74},
                   {11, 32, "- press any key -", 0x4F},
                   {13, 4, "\xC8" + Rep('\xCD', 69) + "\xBC", 0x4F},
               },
               "save failure");
    std::vector<std::uint8_t> page2(4000);
    rig.m.mem().CopyOut(platform::FarPtr{0xB800, 4000}, page2);
    EXPECT_EQ(page2, before);
    seen = true;
  });
  PressKeys(rig.m, {scan::kEnter}, start + Millis(300));
  rig.p.setup.ShowSaveFailure();
  EXPECT_TRUE(seen);
  EXPECT_EQ(ScreenBytes(rig.m), before);
}

}  // namespace
}  // namespace qor::setup_test
