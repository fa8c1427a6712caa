// The show from a first start: every stage with its length in display frames, the split
// screen, the scroller, the music and its channels, the keys at each stage, water mode and
// the choice of no sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/golden.h"
#include "tests/e2e/intro_run.h"
#include "tests/e2e/stages.h"

namespace qor::e2e {
namespace {

constexpr const char* kClosingTitle = "TORVA QOR INTRO";

// The screen's rows as qor prints them, each as a list of characters (UTF-8 sequences).
std::vector<std::vector<std::string>> Cells(const std::string& screen) {
  std::vector<std::vector<std::string>> rows(1);
  for (std::size_t i = 0; i < screen.size();) {
    if (screen[i] == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    std::size_t len = 1;
    while (i + len < screen.size() && (static_cast<unsigned char>(screen[i + len]) & 0xC0) == 0x80)
      ++len;
    rows.back().push_back(screen.substr(i, len));
    i += len;
  }
  return rows;
}

RunPlan Keys(std::string keys, double seconds) {
  RunPlan plan;
  plan.keys = std::move(keys);
  plan.seconds = seconds;
  return plan;
}

// One run without a key after Enter: where each stage of a first start begins, so the
// other runs can press their keys at those frames (the same setup keys give the same
// frames every time).
class ShowPaths : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (ProgramFile().empty()) return;
    RunPlan plan;
    plan.keys = "1:Enter";
    plan.seconds = 50;
    base_ = new RunResult(RunIntroPath(plan));
    stages_ = new Stages(FindStages(*base_));
  }
  static void TearDownTestSuite() {
    delete base_;
    delete stages_;
    base_ = nullptr;
    stages_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
    ASSERT_GE(stages_->main, 0) << "the first start never reached the main part";
  }
  static const Stages& base() { return *stages_; }
  // The first frame of the run loop.
  static std::int64_t RunLoop() { return base().picture_full + 10; }
  static std::string Key(std::int64_t frame, const std::string& name) {
    return ",f" + std::to_string(frame) + ":" + name;
  }

  static RunResult* base_;
  static Stages* stages_;
};

RunResult* ShowPaths::base_ = nullptr;
Stages* ShowPaths::stages_ = nullptr;

TEST_F(ShowPaths, FirstStartRunsEveryStageAndEndsWithTheClosingPage) {
  const Stages& b = base();
  // Title: 401 frames of fade-in and 401 of fade-out, the last one at level 0.
  EXPECT_EQ(b.title_len, 801);
  // Frame sequence: 329 animation frames of 3 display frames; the first and the last are
  // drawn at level 0.
  EXPECT_EQ(b.sequence_len, 327 * 3);
  EXPECT_GT(b.sequence, b.title + b.title_len);
  // Main part, speed mode 0: the split at scan line 319; with music the picture stays
  // black through the 513 frames of the silent wait, then fades in over 257 frames (the
  // first four at level 0, full from level 63 on).
  EXPECT_EQ(b.split, 319);
  EXPECT_GE(b.fade_in - b.main, 513 + 4);
  EXPECT_LE(b.fade_in - b.main, 513 + 4 + 4);
  EXPECT_EQ(b.picture_full - b.fade_in, 252 - 4);

  // The run loop ended by Space: two fade-outs of 256 frames, then text mode and the page.
  const std::int64_t space = RunLoop() + 400;
  RunPlan plan;
  plan.keys = "1:Enter" + Key(space, "Space");
  plan.seconds = 80;
  plan.shots = {FrameAt(0.9), b.title + 400, b.sequence + 500,
                space - 300,  space - 150,   space - 20};
  RunResult r = RunIntroPath(plan);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.screen.find(kClosingTitle), std::string::npos) << r.screen;
  EXPECT_TRUE(LeftReadableText(r));
  EXPECT_TRUE(LeftInterruptsAsFound(r));
  const Stages s = FindStages(r);
  EXPECT_EQ(s.title, b.title);
  EXPECT_EQ(s.fade_in, b.fade_in);
  EXPECT_GE(s.show_end - space, 512);
  EXPECT_LE(s.show_end - space, 512 + 4);
  // The font colours go first: the picture is still at full colour 128 frames in.
  const FrameFact& mid = r.frames[static_cast<std::size_t>(space + 128)];
  EXPECT_EQ(mid.picture, r.frames[static_cast<std::size_t>(space - 1)].picture);
  EXPECT_LT(mid.light, r.frames[static_cast<std::size_t>(space - 1)].light);

  // The closing page: a box of 78 columns on rows 4 to 11 with the title at column 34.
  const auto rows = Cells(r.screen);
  ASSERT_GE(rows.size(), 18u) << r.screen;
  EXPECT_TRUE(rows[0].empty() && rows[1].empty() && rows[2].empty());
  ASSERT_EQ(rows[3].size(), 78u) << r.screen;
  EXPECT_EQ(rows[3].front(), "\u2552");
  EXPECT_EQ(rows[3].back(), "\u2555");
  EXPECT_EQ(std::count(rows[3].begin(), rows[3].end(), "\u2550"), 76);
  for (std::size_t row = 4; row <= 9; ++row) {
    ASSERT_EQ(rows[row].size(), 78u) << row;
    EXPECT_EQ(rows[row].front(), "\u2502");
    EXPECT_EQ(rows[row].back(), "\u2502");
  }
  EXPECT_EQ(rows[10].front(), "\u2558");
  std::string title;
  for (std::size_t col = 33; col < 48; ++col) title += rows[4][col];
  EXPECT_EQ(title, kClosingTitle);

  // The configuration file holds the defaults.
  ASSERT_TRUE(r.config.has_value());
  EXPECT_EQ(*r.config, ConfigBytes(0, 0));

  // Both windows move: the picture above the split in every frame, the scroller below it
  // (which stops for a while on some words) over a few seconds.
  const auto& a = r.pixels.at(space - 300);
  const auto& c = r.pixels.at(space - 150);
  const auto& d = r.pixels.at(space - 20);
  auto rows_differ = [](const auto& x, const auto& y, int from, int to) {
    return !std::equal(x.begin() + from * 640, x.begin() + to * 640, y.begin() + from * 640);
  };
  EXPECT_TRUE(rows_differ(a, c, 0, 319));
  EXPECT_TRUE(rows_differ(c, d, 0, 319));
  EXPECT_TRUE(rows_differ(a, c, 319, 400) || rows_differ(c, d, 319, 400));

  // Music from the main part on, not before; the Pro plays stereo on both sides.
  EXPECT_EQ(r.sound.format.channels, 2);
  EXPECT_NEAR(r.sound.format.rate, 5000, 150);
  const SoundActivity before = ActivityBetween(r.sound, FrameTime(b.title), FrameTime(b.main - 10));
  EXPECT_LT(before.left + before.right, 0.01);
  const SoundActivity during = ActivityBetween(r.sound, FrameTime(b.main + 100), FrameTime(space));
  EXPECT_GT(during.left, 0.3);
  EXPECT_GT(during.right, 0.3);
  EXPECT_GT(during.differ, 0.3);
  // The block in flight plays out (at most about a second), then the program ends.
  EXPECT_LE(s.last - s.show_end, 80);

  CheckGolden("first_start", {{"setup", HashPixels(r.pixels.at(FrameAt(0.9)))},
                              {"title", HashPixels(r.pixels.at(b.title + 400))},
                              {"sequence", HashPixels(r.pixels.at(b.sequence + 500))},
                              {"main", HashPixels(a)}});
}

// Space or Esc end the title's fade-in and the sequence's hold with their fades; in the
// main intro they do nothing; in the run loop they start the fade-outs.
TEST_F(ShowPaths, SpaceAndEscEndEachStageWithItsFade) {
  const Stages& b = base();
  for (const char* key : {"Space", "Esc"}) {
    SCOPED_TRACE(key);
    {
      // 100 frames into the title: the fade-out takes as long as the fade-in had.
      RunResult r = RunIntroPath(Keys("1:Enter" + Key(b.title + 100, key), 40));
      const Stages s = FindStages(r);
      EXPECT_EQ(s.title, b.title);
      EXPECT_GE(s.title_len, 2 * 100 - 1);
      EXPECT_LE(s.title_len, 2 * 100 + 3);
      EXPECT_EQ(s.sequence_len, b.sequence_len);  // the next stage runs in full
    }
    {
      // In the hold: the sequence fades out at once, 64 animation frames.
      const std::int64_t at = b.sequence + 64 * 3 + 60;
      RunResult r = RunIntroPath(Keys("1:Enter" + Key(at, key), 40));
      const Stages s = FindStages(r);
      EXPECT_EQ(s.sequence, b.sequence);
      EXPECT_GE(s.sequence + s.sequence_len - at, 63 * 3);
      EXPECT_LE(s.sequence + s.sequence_len - at, 65 * 3);
      EXPECT_EQ(s.split, 319);
    }
    {
      // In the silent wait: no effect.
      RunResult r = RunIntroPath(Keys("1:Enter" + Key(b.main + 200, key), 45));
      EXPECT_EQ(FindStages(r).fade_in, b.fade_in);
      EXPECT_EQ(r.code, 124);
    }
  }
  // Esc in the run loop fades out like Space.
  const std::int64_t esc = RunLoop() + 50;
  RunResult r = RunIntroPath(Keys("1:Enter" + Key(esc, "Esc"), 60));
  EXPECT_EQ(r.code, 0);
  EXPECT_GE(FindStages(r).show_end - esc, 512);
}

// Space held down from the title on: the port keeps showing 57, so every stage ends as
// soon as it looks: the sequence fades out from level 0 at once and stays dark, the main
// intro (which only heeds Delete) runs in full, and the run loop ends after one frame.
TEST_F(ShowPaths, SpaceHeldEndsEveryStageAtItsFirstLook) {
  const Stages& b = base();
  RunResult r = RunIntroPath(Keys("1:Enter" + Key(b.title + 100, "Space+"), 60));
  const Stages s = FindStages(r);
  EXPECT_EQ(r.code, 0);
  // The title's fade-out ends only at level 0 or on Delete, even with Space still down.
  EXPECT_GE(s.title_len, 2 * 100 - 1);
  EXPECT_LE(s.title_len, 2 * 100 + 3);
  EXPECT_EQ(s.sequence, -1);
  EXPECT_EQ(s.fade_in - s.main, b.fade_in - b.main);
  EXPECT_GE(s.show_end - s.picture_full, 512);
  EXPECT_LE(s.show_end - s.picture_full, 512 + 8);
  EXPECT_TRUE(LeftReadableText(r));
  EXPECT_TRUE(LeftInterruptsAsFound(r));
}

// A Delete release stops the show at once, from any stage, without fades; the closing
// page is still printed.
TEST_F(ShowPaths, DeleteStopsTheShowFromEveryStage) {
  const Stages& b = base();
  struct Case {
    const char* stage;
    std::int64_t at;
    // Display frames from the release until the screen goes black or the program ends:
    // the stage looks at the port once per frame (the sequence once per animation frame
    // of three), the controller hands over the release code only after the press code
    // was read, and blacking the palette waits for the next retrace.
    int latency;
    const char* key = "Delete";
  };
  const Case cases[] = {
      {"title", b.title + 100, 2},
      {"sequence", b.sequence + 300, 6},
      {"silent wait", b.main + 100, 2},
      {"fade-in", b.fade_in + 100, 2},
      {"run loop", RunLoop() + 100, 2},
      // With the keyboard line masked nothing restarts the machine: the port shows
      // Delete's release like any other.
      {"run loop", RunLoop() + 100, 2, "CtrlAltDel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stage) + ", " + c.key);
    RunResult r = RunIntroPath(Keys("1:Enter" + Key(c.at, c.key), 60));
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.screen.find(kClosingTitle), std::string::npos) << r.screen;
    EXPECT_TRUE(LeftReadableText(r));
    EXPECT_TRUE(LeftInterruptsAsFound(r));
    const Stages s = FindStages(r);
    // The key is let go 7 frames after it is pressed; the show ends within a frame or two.
    EXPECT_GE(s.show_end, c.at + 7);
    EXPECT_LE(s.show_end, c.at + 7 + c.latency);
    if (c.at < b.sequence) {
      EXPECT_EQ(s.sequence, -1);
    }
    if (c.at < b.main) {
      EXPECT_EQ(s.main, -1);
    }
    EXPECT_LE(s.last - s.show_end, 80);
  }
}

TEST_F(ShowPaths, WaterModeMovesTheSplitUp) {
  // Speed mode is the fifth row of the menu; Right chooses "Water".
  RunPlan plan;
  plan.keys = "1:Down,1.2:Down,1.4:Down,1.6:Down,1.8:Right,2:Enter";
  plan.seconds = 50;
  RunResult probe = RunIntroPath(plan);
  const Stages p = FindStages(probe);
  ASSERT_GE(p.picture_full, 0);
  plan.shots = {p.picture_full + 20, p.picture_full + 40};
  RunResult r = RunIntroPath(plan);
  const Stages s = FindStages(r);
  EXPECT_EQ(s.split, 283);
  EXPECT_EQ(s.title_len, 801);
  ASSERT_TRUE(r.config.has_value());
  EXPECT_EQ(*r.config, ConfigBytes(0, 1));
  const auto& a = r.pixels.at(p.picture_full + 20);
  const auto& c = r.pixels.at(p.picture_full + 40);
  EXPECT_FALSE(std::equal(a.begin() + 283 * 640, a.end(), c.begin() + 283 * 640));
  CheckGolden("water", {{"main", HashPixels(a)}});
}

TEST_F(ShowPaths, NoSoundOutputSkipsTheSilentWait) {
  // Right on the first row chooses "No sound output".
  RunResult r = RunIntroPath(Keys("1:Right,1.5:Enter", 45));
  const Stages s = FindStages(r);
  ASSERT_TRUE(r.config.has_value());
  EXPECT_EQ(*r.config, ConfigBytes(0, 0, 1));
  EXPECT_EQ(s.split, 319);
  EXPECT_LE(s.fade_in - s.main, 4 + 4);
  EXPECT_EQ(s.picture_full - s.fade_in, 252 - 4);
  const SoundActivity a = ActivityBetween(r.sound, 0, FrameTime(r.frames.back().number));
  EXPECT_LT(a.left + a.right, 0.01);
}

}  // namespace
}  // namespace qor::e2e
