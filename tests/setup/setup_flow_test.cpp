#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/bios.h"
#include "setup_rig.h"

namespace qor::setup_test {
namespace {

namespace fs = std::filesystem;
using platform::Millis;

// When the menu or the question is surely waiting for keys: after the probe, the fade
// out (64 frames) and the fade in (65 frames) at 70 Hz.
constexpr platform::Time kPastFades = Millis(2500);
constexpr platform::Time kKeyGap = Millis(300);

std::vector<std::uint8_t> Dac64(platform::Machine& m) {
  std::vector<std::uint8_t> dac(192);
  m.Out(0x3C7, 0);
  for (auto& b : dac) b = m.In(0x3C9);
  return dac;
}

std::vector<std::uint8_t> HostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteConfig(const fs::path& dir, std::uint8_t rate_index) {
  std::string bytes = "TORVA Configuration File";
  for (int b : {11, 0, 1, 0x00, 0x00, 0xFF, 0x0F}) bytes += static_cast<char>(b);
  bytes += static_cast<char>(rate_index);
  bytes += static_cast<char>(60);
  bytes += static_cast<char>(0);
  std::ofstream(dir / "!QOR.CFG", std::ios::binary) << bytes;
}

// What every way out of the setup without the show must leave: a cleared screen in
// white on black, the standard colours, and the keyboard and break vectors as found.
void ExpectReadableDosScreen(Rig& rig, platform::FarPtr int9, platform::FarPtr int1b) {
  const std::vector<std::uint8_t> screen = ScreenBytes(rig.m);
  for (std::size_t i = 0; i < screen.size(); i += 2) {
    ASSERT_EQ(screen[i], ' ') << "cell " << i / 2;
    ASSERT_EQ(screen[i + 1], 0x0F) << "cell " << i / 2;
  }
  EXPECT_EQ(Dac64(rig.m), std::vector<std::uint8_t>(qor::Setup::StandardTextPalette.begin(),
                                                    qor::Setup::StandardTextPalette.end()));
  EXPECT_EQ(rig.m.Vector(9), int9);
  EXPECT_EQ(rig.m.Vector(0x1B), int1b);
}

TEST(AskChoice, KeysDecideBetweenTheTwoChoices) {
  using namespace scan;
  struct Case {
    std::vector<Key> keys;
    std::uint8_t choice;
  };
  const Case cases[] = {
      {{kJ}, 1},
      {{kN}, 2},
      {{kEnter}, 1},
      {{kRight, kEnter}, 2},
      {{kRight, kLeft, kEnter}, 1},
      {{kEsc, kEnter}, 2},
      {{kRight, kF1}, 1},
      {{kF2}, 2},
      {{kX, kUp, kEnter}, 1},
  };
  for (const Case& c : cases) {
    Rig rig;
    PressKeys(rig.m, c.keys);
    EXPECT_EQ(rig.p.setup.AskChoice(), c.choice) << testing::PrintToString(c.keys);
  }
}

TEST(AskUseConfig, DialogShowsTheQuestionAndMovesTheChoice) {
  Rig rig;
  bool before_seen = false, after_seen = false;
  const std::string top = "\xC9" + std::string(69, '\xCD') + "\xBB";
  rig.m.sched().At(Millis(1500), [&] {
    ExpectRuns(rig.m,
               {{8, 4, top, 0x4F},
                {9, 5, std::string(69, '\xDB'), 0x74},
                {10, 9, "There is a demo configuration present. Do you want to use it?", 0x4F},
                {11, 27, "use config", 0x70},
                {11, 37, "\xDB\xDB\xDB", 0x74},
                {11, 40, "reconfigure demo", 0x47},
                {14, 6, std::string(70, ' '), 0x07}},
               "question");
    before_seen = true;
  });
  PressKeys(rig.m, {scan::kRight}, Millis(1700));
  rig.m.sched().At(Millis(2000), [&] {
    ExpectRuns(rig.m, {{11, 27, "use config", 0x47}, {11, 40, "reconfigure demo", 0x70}},
               "after Right");
    after_seen = true;
  });
  PressKeys(rig.m, {scan::kEnter}, Millis(2200));
  EXPECT_FALSE(rig.p.setup.AskUseConfig());
  EXPECT_TRUE(before_seen);
  EXPECT_TRUE(after_seen);
}

TEST(RunMenu, KeysChangeTheRecordWithinItsLimits) {
  using namespace scan;
  using Preset = void (*)(DemoConfigRecord&);
  struct Case {
    const char* name;
    Preset preset;
    std::vector<Key> keys;  // Enter follows
    std::uint8_t row, device1;
    std::uint16_t port1;
    std::uint8_t rate, interrupt, speed;
  };
  const Preset none = [](DemoConfigRecord&) {};
  const Preset user_port = [](DemoConfigRecord& c) {
    c.Output1Device = 4;
    c.Output1Port = 0x220;
  };
  const Preset port_above_fff = [](DemoConfigRecord& c) {
    c.Output1Device = 4;
    c.Output1Port = 0x1234;
  };
  // Hand-edited records whose device code does not go with their port. Codes 0 and 1
  // keep their own keys; a code the setup does not know is shown, and acted on, by its
  // port.
  const Preset code7_on_port0 = [](DemoConfigRecord& c) { c.Output1Device = 7; };
  const Preset code7_on_port220 = [](DemoConfigRecord& c) {
    c.Output1Device = 7;
    c.Output1Port = 0x220;
  };
  const Preset card_on_port220 = [](DemoConfigRecord& c) { c.Output1Port = 0x220; };
  const Preset silence_on_port0 = [](DemoConfigRecord& c) { c.Output1Device = 1; };
  const Case cases[] = {
      {"up on row 0", none, {kUp}, 0, 0, 0x000, 0, 60, 0},
      {"code 7 on port 0: right turns the card off",
       code7_on_port0,
       {kRight},
       0,
       1,
       0xFFF,
       0,
       60,
       0},
      {"code 7 on port 0: left keeps the card", code7_on_port0, {kLeft}, 0, 0, 0x000, 0, 60, 0},
      {"code 7 on port 220: right does nothing", code7_on_port220, {kRight}, 0, 7, 0x220, 0, 60, 0},
      {"code 7 on port 220: left selects the card",
       code7_on_port220,
       {kLeft},
       0,
       0,
       0x000,
       0,
       60,
       0},
      {"code 0 on port 220: left does nothing", card_on_port220, {kLeft}, 0, 0, 0x220, 0, 60, 0},
      {"code 0 on port 220: right turns the card off",
       card_on_port220,
       {kRight},
       0,
       1,
       0xFFF,
       0,
       60,
       0},
      {"code 1 on port 0: right does nothing", silence_on_port0, {kRight}, 0, 1, 0x000, 0, 60, 0},
      {"code 1 on port 0: left selects the card", silence_on_port0, {kLeft}, 0, 0, 0x000, 0, 60, 0},
      {"down stops at row 4", none, {kDown, kDown, kDown, kDown, kDown}, 4, 0, 0x000, 0, 60, 0},
      {"right: no sound output", none, {kRight}, 0, 1, 0xFFF, 0, 60, 0},
      {"left: back to the card", none, {kRight, kLeft}, 0, 0, 0x000, 0, 60, 0},
      {"output 2 is fixed", none, {kDown, kRight, kLeft}, 1, 0, 0x000, 0, 60, 0},
      {"rate up", none, {kDown, kDown, kRight, kRight}, 2, 0, 0x000, 2, 60, 0},
      {"rate not below 0", none, {kDown, kDown, kLeft}, 2, 0, 0x000, 0, 60, 0},
      {"rate not above 17",
       [](DemoConfigRecord& c) { c.RateIndex = 17; },
       {kDown, kDown, kRight},
       2,
       0,
       0x000,
       17,
       60,
       0},
      {"rate beyond range steps from 17",
       [](DemoConfigRecord& c) { c.RateIndex = 200; },
       {kDown, kDown, kLeft},
       2,
       0,
       0x000,
       16,
       60,
       0},
      {"interrupt not below 0",
       [](DemoConfigRecord& c) { c.InterruptIndex = 0; },
       {kDown, kDown, kDown, kLeft},
       3,
       0,
       0x000,
       0,
       0,
       0},
      {"interrupt not above 170",
       [](DemoConfigRecord& c) { c.InterruptIndex = 170; },
       {kDown, kDown, kDown, kRight},
       3,
       0,
       0x000,
       0,
       170,
       0},
      {"speed water and back",
       none,
       {kDown, kDown, kDown, kDown, kRight, kRight, kLeft},
       4,
       0,
       0x000,
       0,
       60,
       0},
      {"speed water", none, {kDown, kDown, kDown, kDown, kRight}, 4, 0, 0x000, 0, 60, 1},
      {"F1 shows help, a key closes it", none, {kF1, kX, kDown}, 1, 0, 0x000, 0, 60, 0},
      {"PgUp needs device 4", none, {kPageUp}, 0, 0, 0x000, 0, 60, 0},
      {"device 4: PgUp", user_port, {kPageUp}, 0, 4, 0x320, 0, 60, 0},
      {"device 4: PgDn wraps", user_port, {kPageDown, kPageDown, kPageDown}, 0, 4, 0xF20, 0, 60, 0},
      {"device 4: right does nothing", user_port, {kRight}, 0, 4, 0x220, 0, 60, 0},
      {"device 4: left selects the card", user_port, {kLeft}, 0, 0, 0x000, 0, 60, 0},
      {"device 4: + only resets values above fff", user_port, {kPlus}, 0, 4, 0x220, 0, 60, 0},
      {"device 4: +", port_above_fff, {kPlus}, 0, 4, 0x000, 0, 60, 0},
      {"device 4: -", port_above_fff, {kMinus}, 0, 4, 0xFFF, 0, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    qor::Setup& s = rig.p.setup;
    s.SetDefaultConfig();
    c.preset(s.DemoConfig);
    s.DrawSetupScreen();
    std::vector<Key> keys = c.keys;
    keys.push_back(kEnter);
    PressKeys(rig.m, keys, Millis(100), Millis(150));
    s.RunMenu();
    EXPECT_EQ(s.SetupAccepted, 1);
    EXPECT_EQ(s.MenuRow, c.row);
    EXPECT_EQ(s.DemoConfig.Output1Device, c.device1);
    EXPECT_EQ(std::uint16_t{s.DemoConfig.Output1Port}, c.port1);
    EXPECT_EQ(s.DemoConfig.Output2Device, 1);
    EXPECT_EQ(std::uint16_t{s.DemoConfig.Output2Port}, 0xFFF);
    EXPECT_EQ(s.DemoConfig.RateIndex, c.rate);
    EXPECT_EQ(s.DemoConfig.InterruptIndex, c.interrupt);
    EXPECT_EQ(s.DemoConfig.SpeedMode, c.speed);
    const Key last = c.keys.back();
    if (c.device1 == 4 &&
        (last == kPageUp || last == kPageDown || last == kPlus || last == kMinus)) {
      EXPECT_EQ(s.RememberedPort1, c.port1) << "port keys remember the value";
    }
    // The highlight stands on the row the keys left.
    const int field_row[] = {6, 9, 12, 15, 18};
    const int field_col[] = {29, 29, 34, 37, c.speed ? 41 : 32};
    EXPECT_EQ(AttrAt(rig.m, field_row[c.row], field_col[c.row]), 0x4F);
  }
}

TEST(RunSetup, EscSavesTheChoiceAndLeavesTheDosScreenReadable) {
  Rig rig;
  const platform::FarPtr int9 = rig.m.Vector(9), int1b = rig.m.Vector(0x1B);
  PressKeys(rig.m, {scan::kRight, scan::kEsc}, kPastFades, kKeyGap);
  rig.p.setup.RunSetup();
  EXPECT_EQ(rig.p.setup.ShowCancelled, 1);
  EXPECT_EQ(rig.p.setup.DeviceNames[0], "Soundblaster PRO  ");
  const std::vector<std::uint8_t> file = HostFile(rig.dir.path() / "!QOR.CFG");
  ASSERT_EQ(file.size(), 34u);
  EXPECT_EQ(file[25], 1) << "no sound output";
  ExpectReadableDosScreen(rig, int9, int1b);
}

TEST(RunSetup, CardIsNamedFromTheProbesAnswer) {
  using platform::BlasterModel;
  const std::pair<BlasterModel, const char*> cases[] = {
      {BlasterModel::kPro, "Soundblaster PRO   : $000"},
      {BlasterModel::kSb2, "Soundblaster 2.1   : $000"},   // DSP 2.01
      {BlasterModel::kSb16, "Soundblaster 4.5   : $000"},  // DSP 4.05: mono
      {BlasterModel::kNone, "Soundblaster       : $000"},
  };
  for (auto [model, shown] : cases) {
    SCOPED_TRACE(shown);
    platform::MachineConfig config;
    config.blaster.model = model;
    Rig rig(config);
    bool seen = false;
    rig.m.sched().At(kPastFades, [&] {
      ExpectRuns(rig.m, {{6, 29, shown, 0x4F}}, "output 1");
      seen = true;
    });
    PressKeys(rig.m, {scan::kEsc}, kPastFades + kKeyGap);
    rig.p.setup.RunSetup();
    EXPECT_TRUE(seen);
  }
}

TEST(RunSetup, UseConfigSkipsTheMenuWritesNothingAndShowsTheEmsWarningBeneath) {
  platform::MachineConfig config;
  config.ems = true;
  config.blaster.model = platform::BlasterModel::kNone;
  Rig rig(config);
  WriteConfig(rig.dir.path(), 5);
  const fs::path file = rig.dir.path() / "!QOR.CFG";
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(file, old_time);
  bool seen = false;
  rig.m.sched().At(kPastFades, [&] {
    ExpectRuns(rig.m,
               {{23, 25, "REMOVE EMS DRIVER NEXT TIME!!", 0x87}, {11, 27, "use config", 0x70}},
               "question over the warning");
    seen = true;
  });
  PressKeys(rig.m, {scan::kJ}, kPastFades + kKeyGap);
  rig.p.setup.RunSetup();
  EXPECT_TRUE(seen);
  EXPECT_EQ(rig.p.setup.ShowCancelled, 0);
  EXPECT_EQ(rig.p.setup.DemoConfig.RateIndex, 5);
  EXPECT_EQ(rig.p.setup.SamplingRate(), 10000);
  EXPECT_EQ(rig.p.setup.DeviceNames[0], "Soundblaster      ");
  EXPECT_EQ(fs::last_write_time(file), old_time);
}

TEST(RunSetup, ReconfigureStartsTheMenuFromTheStoredValues) {
  Rig rig;
  WriteConfig(rig.dir.path(), 5);
  // "n", then in the menu: down twice to the rate, one step up, accept.
  PressKeys(rig.m, {scan::kN}, kPastFades, kKeyGap);
  PressKeys(rig.m, {scan::kDown, scan::kDown, scan::kRight, scan::kEnter}, 2 * kPastFades + kKeyGap,
            kKeyGap);
  rig.p.setup.RunSetup();
  EXPECT_EQ(rig.p.setup.ShowCancelled, 0);
  EXPECT_EQ(HostFile(rig.dir.path() / "!QOR.CFG").at(31), 6);
}

TEST(RunSetup, DeleteOrBreakEndsTheProgramAtAnyMoment) {
  struct Case {
    const char* name;
    bool config_file;
    platform::Time at;
    std::vector<Key> keys;
    std::vector<std::uint8_t> held;  // sent as they stand, after the keys
  };
  const Case cases[] = {
      {"Delete in the menu", false, kPastFades, {scan::kDelete}, {}},
      {"Scroll Lock in the menu", false, kPastFades, {scan::kScrollLock}, {}},
      {"Delete during the fade", false, Millis(300), {scan::kDelete}, {}},
      {"Delete at the question", true, kPastFades, {scan::kDelete}, {}},
      {"Delete in the help box", false, kPastFades, {scan::kF1, scan::kDelete}, {}},
      {"Ctrl-Break", false, kPastFades, {}, {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}},
      {"Ctrl-Alt-Del", false, kPastFades, {}, {0x1D, 0x38, 0xE0, 0x53}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.config_file) WriteConfig(rig.dir.path(), 3);
    const platform::FarPtr int9 = rig.m.Vector(9), int1b = rig.m.Vector(0x1B);
    rig.m.mem().Write8(platform::Bios::kDataSegment, platform::Bios::kBreakFlagOffset, 0x80);
    PressKeys(rig.m, c.keys, c.at, kKeyGap);
    const platform::Time held_at = c.at + static_cast<platform::Time>(c.keys.size()) * kKeyGap;
    rig.m.sched().At(held_at, [&rig, &c] {
      for (std::uint8_t b : c.held) rig.m.kbc().Send(b);
    });
    EXPECT_EQ(ExitCodeOf([&] { rig.p.setup.RunSetup(); }), 0);
    ExpectReadableDosScreen(rig, int9, int1b);
    EXPECT_EQ(rig.m.mem().Read8(platform::Bios::kDataSegment, platform::Bios::kBreakFlagOffset), 0);
    EXPECT_EQ(fs::exists(rig.dir.path() / "!QOR.CFG"), c.config_file) << "nothing saved";
  }
}

// A directory named like the configuration file cannot be replaced by a file, so every
// save fails until it is gone; the setup reads it as no configuration at all.
TEST(RunSetup, FailedSaveShowsTheDialogThenEnterRetriesAndEscGivesUp) {
  for (bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "Enter retries" : "Esc gives up");
    Rig rig;
    const fs::path blocker = rig.dir.path() / "!QOR.CFG";
    fs::create_directory(blocker);
    bool seen = false;
    const Key leave = retry ? scan::kEnter : scan::kEsc;
    PressKeys(rig.m, {leave}, kPastFades);
    rig.m.sched().At(kPastFades + kKeyGap, [&] {
      ExpectRuns(rig.m, {{11, 32, "- press any key -", 0x4F}}, "save failure");
      seen = true;
      fs::remove(blocker);
    });
    // Any key closes the dialog; then, on the retry, Enter saves for good.
    PressKeys(rig.m, {scan::kX, scan::kEnter}, kPastFades + 2 * kKeyGap, kKeyGap);
    rig.p.setup.RunSetup();
    EXPECT_TRUE(seen);
    EXPECT_EQ(rig.p.setup.ShowCancelled, retry ? 0 : 1);
    EXPECT_EQ(HostFile(blocker).size(), retry ? 34u : 0u);
  }
}

}  // namespace
}  // namespace qor::setup_test
