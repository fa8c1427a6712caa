// The program on different machines: sound cards of each kind and at awkward places,
// machines the start-up checks refuse, less memory than the animation needs, and the
// archive listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/intro_run.h"
#include "tests/e2e/stages.h"

namespace qor::e2e {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The card's name on the setup screen's first row ends before " : $".
std::string CardName(const std::string& setup_screen) {
  std::size_t at = setup_screen.find("Output 1:");
  std::size_t value = at == std::string::npos ? at : setup_screen.find("Soundblaster", at);
  std::size_t end = value == std::string::npos ? value : setup_screen.find(" : $", value);
  if (end == std::string::npos) return "";
  std::string name = setup_screen.substr(value, end - value);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

TEST(MachinePaths, EachCardIsNamedAndPlaysAsItCan) {
  enum class Music { kStereo, kMono, kNone };
  struct Case {
    const char* card;
    const char* name;
    Music music;
    bool main_part;     // the main part runs
    const char* error;  // the message that ends the program instead, if any
  };
  const Case cases[] = {
      {"pro:220:7", "Soundblaster PRO", Music::kStereo, true, nullptr},
      {"sb2:220:5", "Soundblaster 2.1", Music::kMono, true, nullptr},
      {"sb16:220:5", "Soundblaster 4.5", Music::kMono, true, nullptr},
      {"pro:240:2", "Soundblaster PRO", Music::kStereo, true, nullptr},
      {"none", "Soundblaster", Music::kNone, true, nullptr},
      // The detection finds a card at 0x270, but the player's probe stops at 0x260.
      {"pro:270:7", "Soundblaster", Music::kNone, false,
       "An error occured : there seems to be no SOUNDBLASTER CARD installed in your system!"},
      // Line 10 is not among the lines the detection tries: the music cannot start, and
      // the message is shown on the text screen.
      {"sb2:220:10", "Soundblaster 2.1", Music::kNone, false,
       "An error occured : ... can't find the right IRQ!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    RunPlan plan;
    plan.args = {"--blaster", c.card};
    plan.keys = "1:Enter";
    plan.seconds = 37;  // past the silent wait of the main part
    plan.texts = {1.2};
    RunResult r = RunIntroPath(plan);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(CardName(r.texts[0]), c.name) << r.texts[0];
    const Stages s = FindStages(r);
    EXPECT_EQ(s.title_len, 801);
    EXPECT_EQ(s.main >= 0, c.main_part);
    if (c.error) {
      EXPECT_EQ(r.code, 0);
      std::string flat = r.screen;
      std::erase(flat, '\n');  // the message wraps at the 80th column
      EXPECT_TRUE(Has(flat, c.error)) << r.screen;
      EXPECT_EQ(r.end.mode, 3);
    } else {
      EXPECT_EQ(r.code, 124);
    }
    const SoundActivity a = ActivityBetween(r.sound, FrameTime(s.main + 100), FrameTime(s.last));
    switch (c.music) {
      case Music::kStereo:
        EXPECT_EQ(r.sound.format.channels, 2);
        EXPECT_GT(a.left, 0.3);
        EXPECT_GT(a.right, 0.3);
        EXPECT_GT(a.differ, 0.3);
        break;
      case Music::kMono:
        EXPECT_EQ(r.sound.format.channels, 1);
        EXPECT_GT(a.left, 0.3);
        break;
      case Music::kNone:
        EXPECT_LT(ActivityBetween(r.sound, 0, FrameTime(s.last)).left, 0.01);
        break;
    }
    // Without music the main intro goes straight to the fade-in.
    if (c.main_part) {
      if (c.music == Music::kNone) {
        EXPECT_LE(s.fade_in - s.main, 8);
      } else {
        EXPECT_GE(s.fade_in - s.main, 513);
      }
    }
  }
}

// The cards play the stored sampling rate, up to the highest choice (the lowest is the
// default of the other runs).
TEST(MachinePaths, CardsPlayEverySamplingRate) {
  struct Case {
    const char* card;
    std::uint8_t rate_index;
  };
  const Case cases[] = {{"pro:220:7", 9}, {"pro:220:7", 17}, {"sb2:220:5", 17}, {"sb16:220:5", 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.card) + " rate index " + std::to_string(c.rate_index));
    RunPlan plan;
    plan.args = {"--blaster", c.card};
    plan.config = ConfigBytes(c.rate_index, 0);
    plan.keys = "1.5:Enter";
    plan.seconds = 33;
    RunResult r = RunIntroPath(plan);
    const Stages s = FindStages(r);
    const double rate = 5000 + 1000 * c.rate_index;
    EXPECT_NEAR(r.sound.format.rate, rate, rate * 0.03);
    EXPECT_GT(ActivityBetween(r.sound, FrameTime(s.main + 100), FrameTime(s.last)).left, 0.3);
    EXPECT_EQ(s.split, 319);
  }
}

// When the music cannot start, the program ends from inside the show's preparation, after
// the title masked every interrupt line; DOS must get its keyboard and clock lines back.
// Disabled while the music's error stops leave the mask at 0xFF (the keyboard is dead
// after the program ends).
TEST(MachinePaths, MusicStartFailureGivesTheInterruptLinesBack) {
  for (const char* card : {"pro:270:7", "sb2:220:10"}) {
    SCOPED_TRACE(card);
    RunPlan plan;
    plan.args = {"--blaster", card};
    plan.keys = "1:Enter";
    plan.seconds = 37;
    RunResult r = RunIntroPath(plan);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(LeftInterruptsAsFound(r))
        << "mask " << int(r.pic_mask_end) << " timer " << r.timer_period_end;
  }
}

TEST(MachinePaths, StartUpChecksRefuseMachinesTheShowCannotRunOn) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--no-vga"},
       "Sorry Dude! No VGA board seems to be present.\n"
       "To force demo to run anyway (misuse may damage hardware) use /FVGA option"},
      {{"--no-vga", "/X", "/FVGA"}, "Sorry Dude! No VGA board seems to be present."},
      {{"--memory", "256"}, "Sorry, not enough memory free!"},
      {{"--cpu", "8086"}, "Sorry, AT class-machine needed for this demo!"},
      // Only the first failing check speaks.
      {{"--cpu", "8086", "--memory", "256"}, "Sorry, not enough memory free!"},
      {{"--no-vga", "/FVGA", "--cpu", "8086"}, "Sorry, AT class-machine needed for this demo!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunPlan plan;
    plan.args = c.args;
    plan.seconds = 5;
    RunResult r = RunIntroPath(plan);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(Has(r.screen, c.message)) << r.screen;
    EXPECT_FALSE(Has(r.screen, "AT class") && Has(r.screen, "memory"));
    EXPECT_FALSE(r.config.has_value());
    EXPECT_LT(r.frames.size(), 10u);  // at once, before the setup's first fade
    EXPECT_TRUE(LeftInterruptsAsFound(r));
  }
}

TEST(MachinePaths, ForcedVgaRunsTheSetupAndTheShow) {
  RunPlan plan;
  plan.args = {"--no-vga", "/fvga"};
  plan.keys = "1:Enter";
  plan.seconds = 45;
  plan.texts = {1.2};
  RunResult r = RunIntroPath(plan);
  EXPECT_EQ(r.code, 124);
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_TRUE(Has(r.texts[0], "TORVA Standard Demonstration Setup")) << r.texts[0];
  EXPECT_GE(FirstFrame(r, [](const FrameFact& f) { return f.split == 319; }), 0);
  EXPECT_GT(ActivityBetween(r.sound, FrameTime(2200), FrameTime(r.frames.back().number)).left, 0.3);
}

TEST(MachinePaths, TooLittleMemoryForTheAnimationSkipsIt) {
  // 360 KB pass the start-up check but leave no room for the animation's 370000 bytes.
  RunPlan plan;
  plan.args = {"--memory", "360"};
  plan.keys = "1:Enter";
  plan.seconds = 35;
  RunResult r = RunIntroPath(plan);
  const Stages s = FindStages(r);
  EXPECT_EQ(s.title_len, 801);
  EXPECT_EQ(s.sequence, -1);
  // The main part follows once its own data are loaded and the first music blocks mixed
  // (on the default machine about 30 frames), not after the sequence's thousand frames.
  EXPECT_LT(s.main - (s.title + s.title_len), 60);
  EXPECT_EQ(s.split, 319);
  EXPECT_GT(ActivityBetween(r.sound, FrameTime(s.main + 100), FrameTime(s.last)).left, 0.3);
}

// While a frame piece loads, its packed bytes take a block of their own beside the 370000
// bytes of the frame block, so the largest packed piece decides how much memory the
// animation needs; the pieces are kept small enough for it to show, in full, from 455 KB.
TEST(MachinePaths, AnimationShowsFrom455Kb) {
  RunPlan plan;
  plan.args = {"--memory", "455"};
  plan.keys = "1:Enter";
  plan.seconds = 35;
  RunResult r = RunIntroPath(plan);
  const Stages s = FindStages(r);
  EXPECT_EQ(s.title_len, 801);
  EXPECT_GT(s.sequence, s.title + s.title_len);
  EXPECT_EQ(s.sequence_len, 327 * 3);
  EXPECT_EQ(s.split, 319);
}

// The music is loaded after the animation has given its memory back, beside the picture
// and the font: on the smallest machine the start-up checks let through, the whole module
// still loads and plays (its size is held to that, not only to the archive's 65535 bytes).
TEST(MachinePaths, SmallestMachineTheIntroStartsOnPlaysTheMusic) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  int smallest = 0;
  for (int kb = 300; kb <= 400 && smallest == 0; ++kb) {
    RunPlan probe;
    probe.args = {"--memory", std::to_string(kb)};
    probe.seconds = 2;
    if (!Has(RunIntroPath(probe).screen, "not enough memory")) smallest = kb;
  }
  ASSERT_GT(smallest, 0) << "the checks refuse every size up to 400 KB";
  ASSERT_GT(smallest, 300) << "the checks let the smallest size tried through";
  RunPlan plan;
  plan.args = {"--memory", std::to_string(smallest)};
  plan.keys = "1:Enter";
  plan.seconds = 35;
  RunResult r = RunIntroPath(plan);
  EXPECT_EQ(r.code, 124) << r.screen;
  EXPECT_FALSE(Has(r.screen, "load the module")) << r.screen;
  const Stages s = FindStages(r);
  ASSERT_GT(s.main, 0);
  EXPECT_GT(ActivityBetween(r.sound, FrameTime(s.main + 100), FrameTime(s.last)).left, 0.3);
}

// "/DIR" is answered when the archive opens, before the start-up checks: a machine they
// would refuse lists it as well, and "/FVGA" beside it changes nothing.
TEST(MachinePaths, DirListsTheArchiveAndEnds) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"/DIR"},
                                               {"/fvga", "/dir"},
                                               {"/X", "/Dir"},
                                               {"--no-vga", "--cpu", "8086", "/DIR"}}) {
    SCOPED_TRACE(args.back());
    RunPlan plan;
    plan.args = args;
    plan.seconds = 5;
    RunResult r = RunIntroPath(plan);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(Has(r.screen, "Name:    Packed  Original  Ratio  Off:    Crc:")) << r.screen;
    for (const char* entry : {"QORROT0", "QORROT5", "QORRGB", "TORVA", "FONT", "QORPIC", "MODULE"})
      EXPECT_TRUE(Has(r.screen, std::string("\n") + entry + " ")) << entry;
    EXPECT_FALSE(Has(r.screen, "Sorry")) << r.screen;
    EXPECT_FALSE(r.config.has_value());
  }
}

}  // namespace
}  // namespace qor::e2e
