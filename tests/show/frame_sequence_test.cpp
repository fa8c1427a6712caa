// The rotating frame sequence: three display frames per animation frame, its length
// without and with keys, its results and its cleanup.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "tests/show/show_rig.h"

namespace qor::show_test {
namespace {

// Runs the sequence on a chained, cleared screen and notes, in the middle of every
// display frame, the animation frame number its resources write to offset 0.
struct SequenceRun {
  explicit SequenceRun(std::optional<std::vector<pack::ResourceInput>> resources = ShowResources(),
                       platform::MachineConfig config = testkit::IdealProcessor())
      : rig(std::move(resources), std::move(config)) {
    rig.p.vga.SetGraphicsMode();
    rig.p.vga.BlackPalette();
  }
  std::uint8_t Run() {
    rig.EveryFrame([this](std::int64_t) { shown.push_back(rig.m.vga().PlaneByte(0, 0)); });
    free_before = rig.p.vga.LargestFreeBlock();
    return rig.p.frames.RunFrameSequence();
  }
  // Display frames each animation frame stayed on screen, in order. The last one is
  // drawn in the retrace right before the cleanup and shows (black) for one frame.
  std::vector<int> Holds() const {
    std::vector<int> holds;
    for (std::size_t i = 1; i < shown.size(); ++i) {
      if (shown[i] == shown[i - 1] && !holds.empty()) ++holds.back();
      if (shown[i] != shown[i - 1]) holds.push_back(1);
    }
    return holds;
  }
  ShowRig rig;
  std::vector<std::uint8_t> shown;
  std::uint32_t free_before = 0;
};

TEST(FrameSequence, WithoutKeys329AnimationFramesOfThreeDisplayFrames) {
  SequenceRun run;
  EXPECT_EQ(run.Run(), FrameSequence::RanToEnd);
  auto holds = run.Holds();
  ASSERT_EQ(holds.size(), 329u);
  for (std::size_t i = 0; i + 1 < holds.size(); ++i)
    EXPECT_EQ(holds[i], 3) << "animation frame " << i;
  // Frame 1 is drawn once, invisibly; frames 2 to 6 then loop.
  std::vector<std::uint8_t> order;
  for (std::size_t i = 1; i < run.shown.size() && order.size() < 12; ++i)
    if (run.shown[i] != run.shown[i - 1]) order.push_back(run.shown[i]);
  EXPECT_EQ(order, (std::vector<std::uint8_t>{2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 2, 3}));
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(run.rig.m.vga().PlaneByte(plane, 0), 0);
  EXPECT_EQ(run.rig.p.vga.LargestFreeBlock(), run.free_before);
}

TEST(FrameSequence, KeysShortenOrStopIt) {
  struct Case {
    const char* what;
    double at;  // seconds after the start
    std::uint8_t key;
    std::uint8_t result;
    std::size_t min_frames, max_frames;  // animation frames shown
  };
  const std::vector<Case> cases = {
      {"Space at fade-in level 0: one fade-out frame at level 0", 0.0, scan::kSpace,
       FrameSequence::RanToEnd, 2, 2},
      {"Esc at level 10 or so: a fade-out of level + 1 frames", 0.45, scan::kEsc,
       FrameSequence::RanToEnd, 20, 24},
      {"Esc in the hold: the full fade-out follows", 3.0, scan::kEsc, FrameSequence::RanToEnd,
       64 + 5 + 64, 64 + 8 + 64},
      {"Delete released in the hold: at once", 3.0, scan::Released(scan::kDelete),
       FrameSequence::DeletePressed, 64 + 5, 64 + 8},
      {"Delete released in the fade-in", 0.45, scan::Released(scan::kDelete),
       FrameSequence::DeletePressed, 9, 12},
  };
  for (const auto& c : cases) {
    SequenceRun run;
    run.rig.SendAt(run.rig.m.Now() + platform::Seconds(c.at), c.key);
    EXPECT_EQ(run.Run(), c.result) << c.what;
    std::size_t frames = run.Holds().size();
    EXPECT_GE(frames, c.min_frames) << c.what;
    EXPECT_LE(frames, c.max_frames) << c.what;
    // Memory released, screen black and cleared, whatever way it ended.
    EXPECT_EQ(run.rig.p.vga.LargestFreeBlock(), run.free_before) << c.what;
    EXPECT_EQ(run.rig.m.vga().DacColour(7), (std::array<std::uint8_t, 3>{})) << c.what;
    for (int plane = 0; plane < 4; ++plane)
      EXPECT_EQ(run.rig.m.vga().PlaneByte(plane, 0), 0) << c.what;
  }
}

TEST(FrameSequence, NotLoadedShowsNothing) {
  auto missing_piece = ShowResources();
  std::erase_if(missing_piece, [](const auto& r) { return r.name == "QORROT3"; });
  // Six pieces of 65520 bytes each: 393120 bytes, more than the 370000 of the block. The
  // last piece has room for only 42400 of its bytes; past the block lies the DOS chain.
  auto oversized = ShowResources();
  for (auto& r : oversized) {
    if (r.name.starts_with("QORROT")) r.data.resize(65520, 0);
  }
  platform::MachineConfig small = testkit::IdealProcessor();
  small.conventional_kb = 300;  // too little for the 370000-byte block
  struct Case {
    const char* what;
    std::vector<pack::ResourceInput> resources;
    platform::MachineConfig config;
    bool load_failed;
  };
  for (const auto& c : {Case{"a resource missing", missing_piece, testkit::IdealProcessor(), true},
                        Case{"pieces that decode to more than the block holds", oversized,
                             testkit::IdealProcessor(), true},
                        Case{"no memory for the stream", ShowResources(), small, false}}) {
    SequenceRun run(c.resources, c.config);
    std::int64_t start = run.rig.Frame();
    run.rig.p.frames.FrameResult = FrameSequence::DeletePressed;  // left by an earlier run
    EXPECT_EQ(run.Run(), FrameSequence::NotLoaded) << c.what;
    EXPECT_EQ(run.rig.p.frames.FrameResult, FrameSequence::NotLoaded) << c.what;
    EXPECT_EQ(run.rig.p.archive.LoadFailed != 0, c.load_failed) << c.what;
    EXPECT_LE(run.rig.Frame() - start, 1) << c.what;
    EXPECT_FALSE(run.rig.m.dos().Chain().empty()) << c.what << ": the DOS chain is broken";
    EXPECT_EQ(run.rig.p.vga.LargestFreeBlock(), run.free_before) << c.what;
  }
}

}  // namespace
}  // namespace qor::show_test
