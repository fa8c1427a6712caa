// The main part on the emulated display: split line, path, water, scroller, watchdog.
// Each run takes the title and the frame sequence at their shortest (Esc held from the
// start), lets Esc go once the main part is being prepared, and stops the machine a
// number of frames into the run loop.
#include <gtest/gtest.h>

#include <set>

#include "platform/dos.h"
#include "tests/show/show_rig.h"

namespace qor::show_test {
namespace {

struct MainRun {
  explicit MainRun(std::uint8_t speed_mode, int loop_frames,
                   std::vector<std::uint8_t> scroll_text = {},
                   std::vector<pack::ResourceInput> resources = ShowResources())
      : text(std::move(scroll_text)), rig(std::move(resources)) {
    auto& p = rig.p;
    p.setup.DemoConfig.SpeedMode = speed_mode;
    p.setup.DemoConfig.Output1Port = 0xFFF;  // no sound output
    if (!text.empty()) p.scroller.Text = text;
    rig.SendAt(rig.m.Now(), scan::kEsc);
    rig.When([&p] { return p.main_part.PictureBuffer != 0; },
             [this] { rig.m.kbc().Send(scan::Released(scan::kEsc)); });
    // The run loop starts when the fade-in has switched the palette upload off again.
    rig.When([&p] { return p.raster.PaletteUploadOn == 1; },
             [this, loop_frames, &p] {
               rig.When([&p] { return p.raster.PaletteUploadOn == 0; },
                        [this, loop_frames] {
                          loop_start = rig.Frame();
                          rig.m.StopAt(platform::Vga::FrameStart(loop_start + loop_frames),
                                       "enough");
                        });
             });
  }
  // Runs the show until the machine is stopped; false if it ended by itself.
  bool Run() {
    try {
      rig.p.control.RunShow();
    } catch (const platform::MachineStop&) {
      return true;
    }
    return false;
  }
  // Per display frame of the run loop: the start address written at its top (the pair
  // 0x0C, 0x0D), in the order of the writes.
  std::vector<std::uint16_t> TopStarts() const {
    std::vector<std::uint16_t> starts;
    const auto& w = rig.log.writes;
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i].port == 0x3D5 && w[i].index == 0x0C && w[i + 1].index == 0x0D &&
          w[i].frame() >= loop_start)
        starts.push_back(static_cast<std::uint16_t>(w[i].value << 8 | w[i + 1].value));
    return starts;
  }
  std::vector<std::uint8_t> Pannings() const {
    std::vector<std::uint8_t> v;
    for (const auto& w : rig.log.writes)
      if (w.port == 0x3C0 && w.index == 0x13 && w.frame() >= loop_start) v.push_back(w.value);
    return v;
  }
  // The CRTC Offset writes of one display frame.
  std::vector<RegWrite> OffsetWrites(std::int64_t frame) const {
    std::vector<RegWrite> v;
    for (const auto& w : rig.log.Crtc(0x13))
      if (w.frame() == frame) v.push_back(w);
    return v;
  }

  std::vector<std::uint8_t> text;
  ShowRig rig;
  std::int64_t loop_start = 0;
};

TEST(MainPart, SplitLineFollowsTheSpeedMode) {
  for (auto [mode, line] : {std::pair{0, 319}, std::pair{1, 283}}) {
    MainRun run(static_cast<std::uint8_t>(mode), 20);
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.rig.p.main_part.SplitLine, line);
    EXPECT_EQ(run.rig.m.vga().LineCompare(), line);
    // The split interrupt switches the lower window's row width right at the split.
    for (std::int64_t f = run.loop_start + 5; f < run.loop_start + 15; ++f) {
      auto w = run.OffsetWrites(f);
      auto split =
          std::find_if(w.begin(), w.end(), [](const RegWrite& r) { return r.value == 0xB0; });
      ASSERT_NE(split, w.end()) << "frame " << f;
      EXPECT_GE(split->line(), line) << "speed mode " << mode << " frame " << f;
      EXPECT_LE(split->line(), line + 2) << "speed mode " << mode << " frame " << f;
    }
  }
}

TEST(MainPart, PictureFollowsThePathWithPeriod600) {
  MainRun run(0, 700);
  ASSERT_TRUE(run.Run());
  const auto& path = run.rig.p.path;
  auto starts = run.TopStarts();
  auto pans = run.Pannings();
  ASSERT_GE(starts.size(), 690u);
  ASSERT_EQ(pans.size(), starts.size());
  // Find the path entry of the first frame, then every later frame takes the next one.
  auto start_of = [&](std::size_t i) {
    return static_cast<std::uint16_t>(path.PathY[i] * 160 + (path.PathX[i] >> 2));
  };
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < 600 && !first; ++i)
    if (start_of(i) == starts[0] && start_of((i + 1) % 600) == starts[1]) first = i;
  ASSERT_TRUE(first.has_value());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::size_t i = (*first + k) % 600;
    ASSERT_EQ(starts[k], start_of(i)) << "frame " << k << " of the run loop";
    ASSERT_EQ(pans[k], (path.PathX[i] & 3) * 2) << "frame " << k << " of the run loop";
  }
  for (std::size_t k = 600; k < starts.size(); ++k) EXPECT_EQ(starts[k], starts[k - 600]);
}

TEST(MainPart, PathStartsAtItsSecondEntryAfterTheOpening) {
  MainRun run(0, 2);
  ASSERT_TRUE(run.Run());
  const auto& path = run.rig.p.path;
  // Before the first FrameStep the top of frame writes 0; then entry 2, 3, ... (entry 1
  // is where ProgramStart puts the path, and every FrameStep advances it first).
  std::vector<std::uint16_t> starts;
  const auto& w = run.rig.log.writes;
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i].port == 0x3D5 && w[i].index == 0x0C && w[i + 1].index == 0x0D)
      starts.push_back(static_cast<std::uint16_t>(w[i].value << 8 | w[i + 1].value));
  auto it = std::find(starts.begin(), starts.end(), 21600);
  ASSERT_NE(it, starts.end());
  std::vector<std::uint16_t> after(it + 1, starts.end());
  while (!after.empty() && after.front() == 0) after.erase(after.begin());
  ASSERT_GE(after.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(after[k], path.PathY[k + 2] * 160 + (path.PathX[k + 2] >> 2)) << "entry " << k + 2;
}

TEST(MainPart, WaterRipplesTheLowerWindowInSpeedModeOneOnly) {
  for (int mode : {0, 1}) {
    MainRun run(static_cast<std::uint8_t>(mode), 30);
    run.rig.grab.want = [&run](std::int64_t n) {
      return run.loop_start != 0 && n >= run.loop_start + 10 && n < run.loop_start + 13;
    };
    ASSERT_TRUE(run.Run());
    const int split = run.rig.p.main_part.SplitLine;
    // On screen: every row of the strip takes two scan lines, unless the water holds it
    // for more. Count the lit scan lines that repeat the two before them.
    std::size_t held = 0;
    for (const auto& [n, px] : run.rig.grab.frames) {
      auto line = [&px](int y) {
        return std::vector<std::uint32_t>(px.begin() + y * 640, px.begin() + (y + 1) * 640);
      };
      for (int y = split + 3; y < 400; ++y) {
        auto l = line(y);
        bool lit = std::any_of(l.begin(), l.end(), [](std::uint32_t v) { return v != 0; });
        held += lit && l == line(y - 1) && l == line(y - 2);
      }
    }
    EXPECT_EQ(run.rig.grab.frames.size(), 3u);
    if (mode == 0) {
      EXPECT_EQ(held, 0u);
    } else {
      EXPECT_GT(held, 10u);
    }
    std::set<std::vector<int>> patterns;
    for (std::int64_t f = run.loop_start + 2; f < run.loop_start + 28; ++f) {
      std::vector<int> zero_lines;
      for (const auto& w : run.OffsetWrites(f))
        if (w.value == 0 && w.line() > split + 3) zero_lines.push_back(w.line() - split);
      if (mode == 0) {
        EXPECT_TRUE(zero_lines.empty()) << "frame " << f;
      } else {
        EXPECT_FALSE(zero_lines.empty()) << "frame " << f;
        for (int l : zero_lines) EXPECT_LE(l, 110) << "frame " << f;
      }
      patterns.insert(zero_lines);
    }
    // In speed mode 1 the pattern moves from frame to frame.
    if (mode == 1) {
      EXPECT_GT(patterns.size(), 10u);
    }
  }
}

TEST(MainPart, PictureIsUploadedPlaneByPlane) {
  MainRun run(0, 1);
  ASSERT_TRUE(run.Run());
  auto& vga = run.rig.m.vga();
  // Pixel (4 j + p, i) of the picture is 64 + (4 j + p + i) mod 174, at plane address
  // (150 + i) x 160 + j of plane p; the rest of each virtual row is zero.
  for (int p = 0; p < 4; ++p)
    for (int i : {0, 84, 199})
      for (int j : {0, 4, 79}) {
        auto at = static_cast<std::uint16_t>((150 + i) * 160 + j);
        EXPECT_EQ(vga.PlaneByte(p, at), 64 + (4 * j + p + i) % 174) << p << " " << i << " " << j;
        EXPECT_EQ(vga.PlaneByte(p, static_cast<std::uint16_t>(at + 80)), 0);
      }
}

// The split's scroll row: the Offset written right after the first 176 of the frame.
std::optional<int> ScrollOffsetOf(const MainRun& run, std::int64_t frame) {
  auto w = run.OffsetWrites(frame);
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i].value == 0xB0) return w[i + 1].value;
  return std::nullopt;
}

TEST(MainPart, ScrollerMovesFourPixelsPerFrameStandsAtPausesAndJumpsBack) {
  // Glyphs 1 and 3 of the test font are one column group wide, the others two.
  std::vector<std::uint8_t> text = {0};
  for (int i = 0; i < 180; ++i) text.push_back(static_cast<std::uint8_t>(i % 5));
  text.push_back(178);
  for (int i = 0; i < 20; ++i) text.push_back(static_cast<std::uint8_t>(i % 5));
  text.push_back(177);
  for (int i = 0; i < 400; ++i) text.push_back(static_cast<std::uint8_t>(i % 5));
  MainRun run(0, 700, text);
  // Glyph g starts at column group 7 g; the test font ends a glyph at every odd group.
  std::array<std::uint16_t, 50> glyphs{};
  for (std::size_t g = 0; g < glyphs.size(); ++g)
    glyphs[g] = static_cast<std::uint16_t>(7 * g * 144);
  run.rig.p.scroller.Glyphs = glyphs;
  run.rig.grab.want = [&run](std::int64_t n) {
    return run.loop_start != 0 && n >= run.loop_start + 3 && n < run.loop_start + 6;
  };
  ASSERT_TRUE(run.Run());

  // On screen: the lower window of each frame is the one before moved 4 pixels (8 dots)
  // to the left, with a new column coming in at the right.
  const int split = run.rig.p.main_part.SplitLine;
  const auto& frames = run.rig.grab.frames;
  ASSERT_EQ(frames.size(), 3u);
  std::size_t lit = 0;
  for (std::int64_t f = run.loop_start + 3; f < run.loop_start + 5; ++f) {
    const auto& a = frames.at(f);
    const auto& b = frames.at(f + 1);
    for (int y = split + 8; y < 400; ++y)
      for (int x = 0; x < 632; ++x) {
        auto at = static_cast<std::size_t>(y * 640 + x);
        ASSERT_EQ(b[at], a[at + 8]) << "frame " << f + 1 << " x " << x << " y " << y;
        lit += b[at] != 0;
      }
  }
  EXPECT_GT(lit, 1000u);  // the strip is in view, not an empty window

  // From the split's Offset writes: the scroll position of every frame from the start
  // of the main part's frames, until the pause stands it still for 255 frames, then on
  // until code 177 puts it back to the start of the ring.
  std::vector<int> offsets;
  for (std::int64_t f = run.loop_start - 300; f < run.loop_start + 700; ++f)
    if (auto o = ScrollOffsetOf(run, f)) offsets.push_back(*o);
  std::vector<std::pair<int, int>> runs;  // (offset, frames) of equal neighbours
  for (int o : offsets) {
    if (!runs.empty() && runs.back().first == o)
      ++runs.back().second;
    else
      runs.push_back({o, 1});
  }
  auto pause = std::find_if(runs.begin(), runs.end(), [](auto r) { return r.second > 10; });
  ASSERT_NE(pause, runs.end());
  EXPECT_EQ(pause->second, 256);  // its own frame and 255 more
  // 180 glyphs of 2 + 1 + 2 + 1 + 2 groups per five: 288 columns, 42 past the ring's
  // third start-over.
  EXPECT_EQ(pause->first, (42 & 1) * 81 + 42 / 2);
  // 20 more glyphs, 32 columns, one step each (the first still shows the pause's
  // position); then 177 takes the window back to 0 from 74 columns into the ring, not
  // from the ring's own end at 82.
  auto jump = std::find_if(pause + 1, runs.end(), [](auto r) { return r.first == 0; });
  ASSERT_NE(jump, runs.end());
  EXPECT_EQ(jump - pause, 32);
  for (auto r = pause + 1; r != jump; ++r) EXPECT_EQ(r->second, 1);
  EXPECT_EQ((jump - 1)->first, (73 & 1) * 81 + 73 / 2);
}

TEST(MainPart, WatchdogEndsTheShowWhenTheMainLoopIsHeldBack) {
  struct Case {
    const char* what;
    int extra_frames;  // added to FrameStep from the run loop's 50th frame on
    bool every_frame;
    bool aborts;
  };
  const std::vector<Case> cases = {
      {"six frames more, every time: twelve interrupts without a finished frame", 6, true, true},
      {"three frames more, every time: behind, but never ten interrupts", 3, true, false},
      {"two frames more, once: the next FrameStep catches up", 2, false, false},
  };
  for (const auto& c : cases) {
    MainRun run(0, 400);
    auto& p = run.rig.p;
    bool stalled = false;
    p.raster.ExtraFrameWork = [&run, &c, &stalled] {
      if (run.loop_start == 0 || run.rig.Frame() <= run.loop_start + 50) return;
      if (stalled && !c.every_frame) return;
      stalled = true;
      run.rig.m.Spend(platform::Vga::FrameStart(c.extra_frames) - platform::Vga::FrameStart(0));
    };
    EXPECT_EQ(run.Run(), !c.aborts) << c.what;  // stopped from outside, or ended by itself
    EXPECT_EQ(p.raster.AbortShow, c.aborts ? 0xFF : 0) << c.what;
    if (c.aborts) {
      EXPECT_LT(run.rig.Frame(), run.loop_start + 70) << c.what;
      // The timer is back at its standard rate, and there were no fades.
      EXPECT_EQ(run.rig.m.pit().Period(), 65536u) << c.what;
      EXPECT_EQ(p.raster.PaletteUploadOn, 0) << c.what;
    }
  }
}

TEST(MainPart, WindowShowsThePictureAtThePathsPlace) {
  // A picture of one colour with two marked pixels: (16, 84), which entry 0 of the path
  // (X 656, Y 233: start address 37444, panning 0) puts at the window's top left corner,
  // and (22, 84), which entry 1 (X 662: start 37445, panning 4) puts there.
  auto distinct = [](std::size_t a, std::size_t b) {
    return !std::equal(PicturePalette.begin() + static_cast<std::ptrdiff_t>(3 * a),
                       PicturePalette.begin() + static_cast<std::ptrdiff_t>(3 * a + 3),
                       PicturePalette.begin() + static_cast<std::ptrdiff_t>(3 * b));
  };
  std::size_t b = 1;
  while (!distinct(0, b)) ++b;
  std::size_t c = b + 1;
  while (!distinct(0, c) || !distinct(b, c)) ++c;
  Bytes pic(64000, 64);
  auto put = [&pic](int x, int y, std::size_t colour) {
    pic[static_cast<std::size_t>((x % 4) * 16000 + y * 80 + x / 4)] =
        static_cast<std::uint8_t>(64 + colour);
  };
  put(16, 84, b);
  put(22, 84, c);
  auto resources = ShowResources();
  for (auto& r : resources)
    if (r.name == "QORPIC") r.data = pic;
  MainRun run(0, 400, {}, resources);
  run.rig.grab.want = [&run](std::int64_t n) { return run.loop_start != 0 && n > run.loop_start; };
  ASSERT_TRUE(run.Run());

  // The frame after the top-of-frame write of each start address shows it.
  std::map<std::uint16_t, std::int64_t> shown_in;
  const auto& w = run.rig.log.writes;
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i].port == 0x3D5 && w[i].index == 0x0C && w[i + 1].index == 0x0D &&
        w[i].frame() > run.loop_start)
      shown_in.emplace(static_cast<std::uint16_t>(w[i].value << 8 | w[i + 1].value),
                       w[i].frame() + 1);
  std::vector<std::uint32_t> corners;
  for (auto [start, marked] :
       {std::pair{std::uint16_t{37444}, b}, std::pair{std::uint16_t{37445}, c}}) {
    ASSERT_TRUE(shown_in.count(start)) << start;
    const auto& px = run.rig.grab.frames.at(shown_in[start]);
    const std::uint32_t marker = px[0];
    // The marked pixel covers the corner's 2 x 2 dots, and nothing else of the upper
    // window has its colour.
    std::size_t count = 0;
    for (int y = 0; y < run.rig.p.main_part.SplitLine; ++y)
      for (int x = 0; x < 640; ++x) count += px[static_cast<std::size_t>(y * 640 + x)] == marker;
    EXPECT_EQ(count, 4u) << "start " << start << " colour " << marked;
    EXPECT_EQ(px[1], marker);
    EXPECT_EQ(px[640], marker);
    EXPECT_EQ(px[641], marker);
    EXPECT_NE(px[2], marker);
    corners.push_back(marker);
  }
  // Two different marks: entry 1 moved the window 6 pixels on, past the first mark.
  EXPECT_NE(corners[0], corners[1]);
}

// In front of the sequencer: releases Delete the moment a given Map Mask is written.
class DeleteOnMapMask : public platform::PortDevice {
 public:
  DeleteOnMapMask(platform::Machine& m, std::uint8_t mask)
      : m_(m), seq_(*m.ports().DeviceAt(0x3C4)), mask_(mask) {
    m.ports().Map(0x3C4, 0x3C5, this);
  }
  std::uint8_t In(std::uint16_t port) override { return seq_.In(port); }
  void Out(std::uint16_t port, std::uint8_t v) override {
    if (port == 0x3C4) index_ = v;
    if (port == 0x3C5 && index_ == 2 && v == mask_) m_.kbc().Send(scan::Released(scan::kDelete));
    seq_.Out(port, v);
  }
  Time NextChange(std::uint16_t port, Time now) override { return seq_.NextChange(port, now); }

 private:
  platform::Machine& m_;
  platform::PortDevice& seq_;
  std::uint8_t mask_, index_ = 0;
};

TEST(MainPart, DeleteAroundThePlaneUploadsStopsIt) {
  struct Case {
    const char* what;
    std::optional<std::uint8_t> delete_at_mask;  // nothing: Delete shown before the upload
    int planes_copied;
  };
  const std::vector<Case> cases = {
      {"before", std::nullopt, 0},
      {"after plane 0", std::uint8_t{0x01}, 1},
      {"after plane 2", std::uint8_t{0x04}, 3},
      {"after the last plane", std::uint8_t{0x08}, 4},
  };
  for (const auto& c : cases) {
    ShowRig rig;
    auto& p = rig.p;
    p.vga.SetGraphicsMode();
    p.main_part.PictureBuffer = p.vga.AllocBytes(64000);
    std::optional<DeleteOnMapMask> spy;
    if (c.delete_at_mask)
      spy.emplace(rig.m, *c.delete_at_mask);
    else
      rig.m.kbc().Send(scan::Released(scan::kDelete));
    EXPECT_FALSE(p.main_part.UploadMainPicture()) << c.what;
    auto& vga = rig.m.vga();
    for (int plane = 0; plane < 4; ++plane) {
      // Row 0 of the picture, byte 3 of the plane: 64 + (12 + plane) mod 174.
      const int expected = plane < c.planes_copied ? 64 + 12 + plane : 0;
      EXPECT_EQ(vga.PlaneByte(plane, 150 * 160 + 3), expected) << c.what << ", plane " << plane;
    }
    // Stopped before the upload, nothing was switched; after it began, it stays planar.
    EXPECT_EQ(vga.SeqReg(4), c.delete_at_mask ? 0x06 : 0x0E) << c.what;
  }
  ShowRig rig;
  rig.p.vga.SetGraphicsMode();
  rig.p.main_part.PictureBuffer = rig.p.vga.AllocBytes(64000);
  EXPECT_TRUE(rig.p.main_part.UploadMainPicture());
  EXPECT_EQ(rig.m.vga().SeqReg(4), 0x0E);  // chained again
}

TEST(MainPart, RefusedBuffersEndThePreparation) {
  struct Case {
    const char* what;
    std::uint16_t free_paragraphs;  // the largest block left before the preparation
    bool result;
    bool picture, font;
  };
  // Too little for the frame sequence's block in every case: it is skipped.
  const std::vector<Case> cases = {
      {"no room for the picture", 3999, false, false, false},
      {"room for the picture but not the font", 4000 + 1 + 3374, false, true, false},
      {"room for both", 4000 + 1 + 3375, true, true, true},
  };
  for (const auto& c : cases) {
    ShowRig rig;
    auto& p = rig.p;
    p.setup.DemoConfig.Output1Port = 0xFFF;
    rig.SendAt(rig.m.Now(), scan::kSpace);
    auto largest = p.m.dos().Allocate(0xFFFF).largest;
    ASSERT_GT(largest, c.free_paragraphs + 1);
    ASSERT_EQ(p.m.dos().Allocate(static_cast<std::uint16_t>(largest - c.free_paragraphs - 1)).error,
              0);
    EXPECT_EQ(p.main_part.PrepareMainPart(), c.result) << c.what;
    EXPECT_EQ(p.frames.FrameBlock, VgaLayer::AllocFailed) << c.what;
    EXPECT_EQ(p.main_part.PictureBuffer != 0, c.picture) << c.what;
    EXPECT_EQ(p.main_part.FontBuffer != 0, c.font) << c.what;
  }
}

}  // namespace
}  // namespace qor::show_test
