// The setup phase as a user goes through it: a stored configuration taken or reworked, the
// menu left with Esc, a save that fails, and the emergency keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testkit/fixtures.h"
#include "tests/e2e/golden.h"
#include "tests/e2e/intro_run.h"
#include "tests/e2e/stages.h"

namespace qor::e2e {
namespace {

constexpr const char* kSetupTitle = "TORVA Standard Demonstration Setup";
constexpr const char* kQuestion = "There is a demo configuration present. Do you want to use it?";
constexpr const char* kSaveFailed = "I'm unable to save your configuration. Please check disk!";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SetupPaths, StoredConfigurationTakenWithUseConfig) {
  // Rate index 3 (8000 Hz) and water mode, stored; Enter takes "use config".
  const std::vector<std::uint8_t> stored = ConfigBytes(3, 1);
  RunPlan plan;
  plan.config = stored;
  plan.keys = "1.5:Enter";
  plan.seconds = 45;
  plan.texts = {1.2};
  plan.shots = {FrameAt(1.2)};
  RunResult r = RunIntroPath(plan);
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_TRUE(Has(r.texts[0], kQuestion)) << r.texts[0];
  CheckGolden("use_config", {{"question", HashPixels(r.pixels.at(FrameAt(1.2)))}});
  EXPECT_TRUE(Has(r.texts[0], "use config"));
  EXPECT_TRUE(Has(r.texts[0], "reconfigure demo"));
  EXPECT_EQ(r.config, stored);
  EXPECT_FALSE(r.config_written);
  const Stages s = FindStages(r);
  EXPECT_EQ(s.split, 283);
  EXPECT_NEAR(r.sound.format.rate, 8000, 250);
  EXPECT_GT(ActivityBetween(r.sound, FrameTime(s.main + 100), FrameTime(s.last)).left, 0.3);
}

TEST(SetupPaths, EmsWarningStandsBeneathTheQuestion) {
  RunPlan plan;
  plan.args = {"--ems"};
  plan.config = ConfigBytes(0, 0);
  plan.keys = "1.5:Esc,2:Enter,5:Esc";  // Esc picks "reconfigure demo", then Esc in the menu
  plan.seconds = 10;
  plan.texts = {1.2, 4.5};
  RunResult r = RunIntroPath(plan);
  ASSERT_EQ(r.texts.size(), 2u);
  EXPECT_TRUE(Has(r.texts[0], kQuestion)) << r.texts[0];
  EXPECT_TRUE(Has(r.texts[0], "REMOVE EMS DRIVER NEXT TIME!!"));
  EXPECT_TRUE(Has(r.texts[1], kSetupTitle)) << r.texts[1];  // the menu covers it
  EXPECT_FALSE(Has(r.texts[1], "REMOVE EMS DRIVER"));
  EXPECT_EQ(r.code, 0);
  // Esc in the menu saves: the same 34 bytes, written again.
  EXPECT_TRUE(r.config_written);
  EXPECT_EQ(r.config, ConfigBytes(0, 0));
}

TEST(SetupPaths, HelpShowsAndLeavesTheMenuAsItWas) {
  RunPlan plan;
  plan.keys = "1:Down,1.5:F1,2.5:Space,3.5:Esc";
  plan.seconds = 10;
  plan.texts = {1.4, 2.2, 3.2};
  RunResult r = RunIntroPath(plan);
  ASSERT_EQ(r.texts.size(), 3u);
  EXPECT_TRUE(Has(r.texts[1], "HELP-Screen")) << r.texts[1];
  EXPECT_TRUE(Has(r.texts[1], "For more info read !QOR.TXT"));
  EXPECT_EQ(r.texts[2], r.texts[0]);
  EXPECT_EQ(r.code, 0);
}

TEST(SetupPaths, ReconfigureChangesAndSavesTheStoredValues) {
  // "N" chooses "reconfigure demo"; in the menu Left on the speed row chooses "Normal" and
  // Right on the rate row one step up.
  RunPlan plan;
  plan.config = ConfigBytes(3, 1);
  plan.keys = "1.5:N,3:Down,3.2:Down,3.4:Right,3.6:Down,3.8:Down,4:Left,4.2:Enter";
  plan.seconds = 45;
  plan.texts = {2.8};
  RunResult r = RunIntroPath(plan);
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_TRUE(Has(r.texts[0], kSetupTitle)) << r.texts[0];
  EXPECT_TRUE(Has(r.texts[0], " 8000 ")) << r.texts[0];  // the stored rate, shown
  EXPECT_EQ(r.config, ConfigBytes(4, 0));
  EXPECT_TRUE(r.config_written);
  EXPECT_EQ(FindStages(r).split, 319);
  EXPECT_NEAR(r.sound.format.rate, 9000, 300);
}

// Hand-edited records whose output 1 device code does not go with its port. The music
// plays exactly when the port is 0. The row names codes 0 and 1 as they are, whatever the
// port; a code the setup does not know (7) is shown by what will play. Each record is
// saved back as it was read.
TEST(SetupPaths, OutputOneShowsItsCodeAndTheMusicFollowsThePort) {
  struct Case {
    std::uint8_t device;
    std::uint16_t port;
    const char* shown;
    bool music;
  };
  const Case cases[] = {
      {7, 0x000, "Soundblaster PRO   : $000", true},
      {1, 0x000, "No sound output    : $000", true},
      {0, 0x220, "Soundblaster PRO   : $220", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    RunPlan plan;
    std::vector<std::uint8_t> stored = ConfigBytes(3, 0, c.device);
    stored[27] = static_cast<std::uint8_t>(c.port);  // Output1Port, little-endian
    stored[28] = static_cast<std::uint8_t>(c.port >> 8);
    plan.config = stored;
    plan.keys = "1.5:N,3:Enter";
    plan.seconds = 40;
    plan.texts = {2.8};
    RunResult r = RunIntroPath(plan);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_TRUE(Has(r.texts[0], c.shown)) << r.texts[0];
    EXPECT_EQ(r.config, stored);
    const Stages s = FindStages(r);
    const double activity =
        ActivityBetween(r.sound, FrameTime(s.main + 100), FrameTime(s.last)).left;
    if (c.music) {
      EXPECT_GT(activity, 0.3);
    } else {
      EXPECT_EQ(activity, 0);
    }
  }
}

// The keys with which ./run.sh records the show where no window can open choose the
// setup's best output: the card at the highest rate, in stereo on a Pro.
TEST(SetupPaths, TheRecordingsKeysChooseTheBestOutput) {
  const char* source = std::getenv("QOR_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "QOR_SOURCE_DIR unset";
  const auto keys =
      testkit::ReadFileBytes(std::filesystem::path(source) / "tools/best-output.keys");
  ASSERT_FALSE(keys.empty());
  struct Case {
    const char* card;
    int channels;
    int rate;        // the card's own for 22000 Hz
    int lowpass_hz;  // the card's output filter: the intro switches the Pro's off
    int period_us;   // a frame's exact period
  };
  for (const Case& c :
       {Case{"pro:220:7", 2, 21739, 0, 46}, Case{"sb2:220:5", 1, 22222, 4800, 45}}) {
    SCOPED_TRACE(c.card);
    RunPlan plan;
    plan.args = {"--blaster", c.card};
    plan.keys = std::string(keys.begin(), std::find(keys.begin(), keys.end(), '\n'));
    plan.seconds = 40;
    RunResult r = RunIntroPath(plan);
    EXPECT_EQ(r.code, 124);
    ASSERT_TRUE(r.config.has_value());
    EXPECT_EQ(r.config, ConfigBytes(17, 0));
    EXPECT_EQ(r.sound.format, (platform::AudioFormat{c.rate, c.channels, c.lowpass_hz,
                                                     platform::Micros(c.period_us)}));
    const Stages s = FindStages(r);
    EXPECT_GT(ActivityBetween(r.sound, FrameTime(s.main + 100), FrameTime(s.last)).left, 0.3);
  }
}

TEST(SetupPaths, EscInTheMenuEndsWithAReadableScreenAndSavesTheChoice) {
  RunPlan plan;
  plan.keys = "1:Esc";
  plan.seconds = 10;
  RunResult r = RunIntroPath(plan);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(FindStages(r).title, -1);
  EXPECT_EQ(FirstFrame(r, [](const FrameFact& f) { return f.mode != 3; }), -1);
  EXPECT_TRUE(LeftReadableText(r));
  EXPECT_TRUE(LeftInterruptsAsFound(r));
  EXPECT_FALSE(Has(r.screen, "TORVA QOR INTRO"));  // no closing page
  EXPECT_EQ(r.config, ConfigBytes(0, 0));
}

TEST(SetupPaths, FailedSaveShowsTheDialogAndReturnsToTheMenu) {
  // The file cannot be created, or is not a file of its own: a folder, a link (to the
  // program file, also by a path with dots) or another name of a file (the program
  // file, or one outside the folder). Each save fails as for a read-only file, and
  // nothing behind the name is written.
  struct Case {
    const char* name;
    ConfigObstacle obstacle;
  };
  const Case cases[] = {
      {"folder", ConfigObstacle::kFolder},
      {"link to the program file", ConfigObstacle::kLinkToProgram},
      {"link through sub/..", ConfigObstacle::kDotsLinkToProgram},
      {"hard link to the program file", ConfigObstacle::kHardLinkToProgram},
      {"hard link to a file outside", ConfigObstacle::kHardLinkOutside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunPlan plan;
    plan.obstacle = c.obstacle;
    plan.keys = "1.5:Enter,3:Space,4.5:Esc,6:Space";
    plan.seconds = 10;
    plan.texts = {2.5, 4, 5.5};
    plan.shots = {FrameAt(2.5)};
    RunResult r = RunIntroPath(plan);
    ASSERT_EQ(r.texts.size(), 3u);
    CheckGolden("save_failure", {{"dialog", HashPixels(r.pixels.at(FrameAt(2.5)))}});
    EXPECT_TRUE(Has(r.texts[0], kSaveFailed)) << r.texts[0];
    EXPECT_TRUE(Has(r.texts[0], "- press any key -"));
    EXPECT_TRUE(Has(r.texts[0], kSetupTitle));  // the menu stays behind the dialog
    EXPECT_FALSE(Has(r.texts[1], kSaveFailed)) << r.texts[1];
    EXPECT_TRUE(Has(r.texts[1], kSetupTitle));
    // Esc then: the save fails once more and is not retried after its dialog; the
    // program ends before the show.
    EXPECT_TRUE(Has(r.texts[2], kSaveFailed)) << r.texts[2];
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(FindStages(r).title, -1);
    EXPECT_TRUE(r.program_intact);
    EXPECT_TRUE(r.outside_intact);
    EXPECT_TRUE(LeftReadableText(r));
    EXPECT_TRUE(LeftInterruptsAsFound(r));
  }
}

// Delete, Scroll Lock (and Ctrl+Alt+Del, whose Delete ends it first) leave the setup at
// once: no show, nothing saved, a cleared and readable screen, exit code 0.
TEST(SetupPaths, EmergencyKeysEndTheProgram) {
  for (const char* key : {"Delete", "ScrollLock", "CtrlAltDel", "CtrlBreak"}) {
    SCOPED_TRACE(key);
    for (double at : {0.3, 1.5}) {  // during the first fade and in the menu
      RunPlan plan;
      plan.keys = std::to_string(at) + ":" + key;
      plan.seconds = 10;
      RunResult r = RunIntroPath(plan);
      EXPECT_EQ(r.code, 0) << at;
      EXPECT_EQ(r.screen, "") << at;
      EXPECT_FALSE(r.config.has_value()) << at;
      EXPECT_EQ(FindStages(r).title, -1) << at;
      EXPECT_TRUE(LeftReadableText(r)) << at;
      EXPECT_TRUE(LeftInterruptsAsFound(r)) << at;
      EXPECT_LT(r.frames.back().number, static_cast<std::int64_t>(at * 70) + 14) << at;
    }
  }
}

}  // namespace
}  // namespace qor::e2e
