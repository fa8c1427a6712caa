// The show's stage as the status line tells it (frontend/show_stage.h), at every display
// frame of whole runs, against the stages the display frames themselves show
// (tests/e2e/stages.h), and at the run's end.
#include "frontend/show_stage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "control/program.h"
#include "frontend/realtime/key_script.h"
#include "frontend/realtime/run_program.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "testkit/fixtures.h"
#include "tests/e2e/intro_run.h"
#include "tests/e2e/stages.h"

namespace qor::e2e {
namespace {

using frontend::ShowStage;

// Every frame: the stage the watch tells and the display's facts that FindStages reads.
class StageLog : public platform::FrameSink {
 public:
  explicit StageLog(platform::Machine& m) : m_(m) {}
  bool WantsPixels(std::int64_t) override { return false; }
  void OnFrame(const platform::FrameView& f) override {
    if (!program) return;
    stages.push_back(watch.Look(*program));
    FrameFact fact;
    fact.number = f.number;
    platform::Vga& vga = m_.vga();
    fact.mode = vga.Mode();
    fact.split = vga.LineCompare();
    for (int i = 0; i < 256; ++i) {
      const auto c = vga.DacColour(static_cast<std::uint8_t>(i));
      const auto sum = static_cast<std::uint32_t>(c[0] + c[1] + c[2]);
      fact.light += sum;
      if (i >= 64 && i <= 237) fact.picture += sum;
    }
    shown.frames.push_back(fact);
  }

  const Program* program = nullptr;
  frontend::ShowStageWatch watch;
  std::vector<ShowStage> stages;  // one per entry of shown.frames
  RunResult shown;

 private:
  platform::Machine& m_;
};

struct StageRun {
  std::vector<ShowStage> stages;
  ShowStage at_end = ShowStage::kSetup;
  RunResult facts;
  Stages shown;
  std::int64_t first_frame = 0;
  ShowStage At(std::int64_t frame) const {
    return stages.at(static_cast<std::size_t>(frame - first_frame));
  }
};

StageRun RunWatched(const std::string& keys, double seconds) {
  testkit::TempDir dir;
  std::filesystem::copy_file(ProgramFile(), dir.path() / "!QOR.EXE");
  platform::MachineConfig config;
  config.dos_dir = dir.path();
  platform::Machine m(config);
  frontend::ScheduleKeys(m, frontend::ParseKeyScript(keys).events);
  m.StopAt(platform::Seconds(seconds), "time limit");
  StageLog log(m);
  m.SetFrameSink(&log);
  frontend::ProgramWatch watch;
  watch.begun = [&](const Program& p) { log.program = &p; };
  frontend::RunProgram(m, &watch);
  m.SetFrameSink(nullptr);
  StageRun run;
  run.stages = log.stages;
  run.at_end = log.watch.LookAtEnd(m);
  run.facts = log.shown;
  run.shown = FindStages(log.shown);
  if (!log.shown.frames.empty()) run.first_frame = log.shown.frames.front().number;
  return run;
}

// The stages in the order they came, each once.
std::vector<ShowStage> Order(const StageRun& r) {
  std::vector<ShowStage> order;
  for (ShowStage s : r.stages)
    if (order.empty() || order.back() != s) order.push_back(s);
  if (order.empty() || order.back() != r.at_end) order.push_back(r.at_end);
  return order;
}

TEST(ShowStage, FollowsTheShowFromTheSetupToTheEnding) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  // Delete released in the run loop ends the show without the fade-outs.
  const StageRun r = RunWatched("1:Enter,f5000:Delete", 90);
  const Stages& s = r.shown;
  ASSERT_GE(s.fade_in, 0) << "the run never reached the picture's fade-in";
  ASSERT_LT(s.picture_full + 10, 5000) << "the Delete comes before the run loop";
  EXPECT_EQ(Order(r),
            (std::vector<ShowStage>{ShowStage::kSetup, ShowStage::kTitle, ShowStage::kFrameSequence,
                                    ShowStage::kMainPart, ShowStage::kEnding}));
  // Where the display shows each stage, the watch tells it.
  const struct {
    std::int64_t frame;
    ShowStage stage;
  } at[] = {
      {s.title - 2, ShowStage::kTitle},  // the mode is set, the title still black
      {s.title, ShowStage::kTitle},
      {s.title + s.title_len - 1, ShowStage::kTitle},
      {s.sequence, ShowStage::kFrameSequence},
      {s.sequence + s.sequence_len - 1, ShowStage::kFrameSequence},
      {s.main, ShowStage::kMainPart},
      {s.fade_in, ShowStage::kMainPart},
      {s.picture_full + 10, ShowStage::kMainPart},
      {s.last, ShowStage::kMainPart},
  };
  for (const auto& a : at) EXPECT_EQ(r.At(a.frame), a.stage) << "frame " << a.frame;
  // Before the 256-colour mode the setup, from its first frame on the title.
  const std::int64_t graphics =
      FirstFrame(r.facts, [](const FrameFact& f) { return f.mode == 0x13; });
  EXPECT_EQ(r.At(graphics - 1), ShowStage::kSetup);
  EXPECT_EQ(r.At(graphics), ShowStage::kTitle);
}

// Runs that end early: the stages they passed, and the one the summary tells.
TEST(ShowStage, TellsWhereARunStoppedOrEnded) {
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  const struct {
    const char* keys;
    double seconds;
    std::vector<ShowStage> order;
  } cases[] = {
      // Esc leaves the setup: the program ends before any show.
      {"1:Esc", 10, {ShowStage::kSetup}},
      // Stopped while the setup waits.
      {"", 3, {ShowStage::kSetup}},
      // Stopped in the title, then in the frame sequence.
      {"1:Enter", 8, {ShowStage::kSetup, ShowStage::kTitle}},
      {"1:Enter", 20, {ShowStage::kSetup, ShowStage::kTitle, ShowStage::kFrameSequence}},
      // Delete in the title ends the show: the closing page follows at once.
      {"1:Enter,8:Delete", 20, {ShowStage::kSetup, ShowStage::kTitle, ShowStage::kEnding}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " for " + std::to_string(c.seconds) + " s");
    EXPECT_EQ(Order(RunWatched(c.keys, c.seconds)), c.order);
  }
}

}  // namespace
}  // namespace qor::e2e
