// The title screen: its length with and without keys, the travelling wobble, the fades.
#include <gtest/gtest.h>

#include <set>

#include "tests/show/show_rig.h"
#include "video/show_data.h"

namespace qor::show_test {
namespace {

bool RunTitle(ShowRig& rig, std::uint8_t speed_mode = 0) {
  rig.p.control.SpeedMode = speed_mode;
  rig.p.vga.SetGraphicsMode();
  rig.p.vga.BlackPalette();
  return rig.p.title.RunTitleScreen();
}

// The wobble's Offset 0 writes, grouped by display frame: for each, how many scan lines
// later Offset 40 came back.
std::map<std::int64_t, std::vector<int>> Holds(const ShowRig& rig) {
  std::map<std::int64_t, std::vector<int>> by_frame;
  auto w = rig.log.Crtc(0x13);
  for (std::size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i].value == 0 && w[i + 1].value == 0x28)
      by_frame[w[i].frame()].push_back(w[i + 1].line() - w[i].line());
  return by_frame;
}

class Title : public ::testing::Test {
 protected:
  bool Run(std::uint8_t speed_mode = 0) { return RunTitle(rig, speed_mode); }
  ShowRig rig;
};

TEST_F(Title, WithoutKeysFadesInAndOutFor401FramesEach) {
  for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
    ShowRig r;
    std::int64_t start = r.Frame();
    EXPECT_TRUE(RunTitle(r, mode));
    // Frame 1 runs with a cleared table; every later one wobbles in its own display frame.
    EXPECT_EQ(Holds(r).size(), 801u) << "speed mode " << int(mode);
    EXPECT_GE(r.Frame() - start, 802) << "speed mode " << int(mode);
    EXPECT_LE(r.Frame() - start, 804) << "speed mode " << int(mode);
    EXPECT_EQ(r.p.title.TitleLevel, 0);
  }
}

TEST_F(Title, BandsTravelWithTheTitlePhase) {
  rig.grab.want = [](std::int64_t n) { return n % 50 < 2; };  // pairs of neighbours
  Run();
  auto holds = Holds(rig);
  ASSERT_GE(holds.size(), 100u);
  auto first = holds.begin()->first;
  auto& wave = rig.p.title.TitleWave;
  for (std::int64_t f = 1; f <= 45; ++f) {
    // Title frame f shows the table of phase f mod 41: entry j holds for
    // TitleWave[phase + j mod 40] lines.
    std::size_t phase = static_cast<std::size_t>(f % 41);
    std::vector<int> expected;
    for (std::size_t j = 0; j < 80; ++j)
      if (int v = wave[phase + j % 40]; v != 0) expected.push_back(v);
    EXPECT_EQ(holds[first + f - 1], expected) << "title frame " << f;
  }
  // On screen: rows of the striped picture are held, and the held bands move.
  auto bands = [&](std::int64_t frame) {
    const auto& px = rig.grab.frames.at(frame);
    std::vector<int> starts;
    int run = 1;
    for (int y = 1; y < 320; ++y) {
      bool same =
          px[static_cast<std::size_t>(y) * 640] == px[static_cast<std::size_t>(y - 1) * 640];
      run = same ? run + 1 : 1;
      if (run == 3) starts.push_back(y - 2);
    }
    return starts;
  };
  const std::int64_t k = (first + 300) / 50 * 50;
  auto a = bands(k), b = bands(k + 1);
  EXPECT_FALSE(a.empty());
  EXPECT_NE(a, b);
}

TEST_F(Title, FadeLevelsOfGradientAndFontColours) {
  // DAC entries seen once the frame of a given TitleLevel has written its colours: the
  // gradient at level / 8 (peaking at 50), the font colours at the level while below 64,
  // written after the gradient, so that they cover DAC 49..60 then.
  struct Probe {
    std::uint16_t level;
    bool fading_in;
    std::uint8_t dac;
    std::array<std::uint8_t, 3> expected;
  };
  auto font = [](std::uint8_t dac, std::uint8_t level) {
    std::array<std::uint8_t, 3> c{};
    for (std::size_t k = 0; k < 3; ++k) c[k] = std::min(FontPalette[(dac - 1u) * 3 + k], level);
    return c;
  };
  auto gradient = [](std::uint8_t dac, std::uint8_t level) {
    std::array<std::uint8_t, 3> c{};
    for (std::size_t k = 0; k < 3; ++k) c[k] = std::min(TitleGradient[(dac - 49u) * 3 + k], level);
    return c;
  };
  const std::vector<Probe> probes = {
      {30, true, 1, font(1, 30)},         {30, true, 55, font(55, 30)},
      {30, true, 70, gradient(70, 3)},    {200, true, 55, gradient(55, 25)},
      {401, true, 89, {50, 50, 50}},      {401, true, 20, font(20, 63)},
      {100, false, 89, gradient(89, 12)}, {10, false, 50, font(50, 10)},
  };
  std::vector<std::array<std::uint8_t, 3>> seen(probes.size());
  bool falling = false;  // the level has come down from its peak
  rig.When([this] { return rig.p.title.TitleLevel == 401; },
           [this, &falling] {
             rig.When([this] { return rig.p.title.TitleLevel < 401; },
                      [&falling] { falling = true; });
           });
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const Probe pr = probes[i];
    rig.When([this, pr,
              &falling] { return rig.p.title.TitleLevel == pr.level && falling != pr.fading_in; },
             [this, pr, i, &seen] {
               // Well after this frame's palette writes, before the next frame's.
               rig.m.sched().After(platform::Millis(5), [this, pr, i, &seen] {
                 seen[i] = rig.m.vga().DacColour(pr.dac);
               });
             });
  }
  Run();
  for (std::size_t i = 0; i < probes.size(); ++i)
    EXPECT_EQ(seen[i], probes[i].expected)
        << "level " << probes[i].level << (probes[i].fading_in ? " in" : " out") << ", DAC "
        << int(probes[i].dac);
}

TEST_F(Title, KeysShortenOrStopIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, std::uint8_t>> keys;  // seconds after the start
    bool result;
    int min_frames, max_frames;
  };
  const std::vector<Case> cases = {
      {"Space from the first frame: one frame in, one out", {{0.0, scan::kSpace}}, true, 2, 4},
      {"Esc at 1 s: the fade-out is as long as the fade-in", {{1.0, scan::kEsc}}, true, 138, 144},
      {"Esc still shown during the fade-out does not shorten it",
       {{1.0, scan::kEsc}, {1.5, scan::kEsc}},
       true,
       138,
       144},
      {"Delete released in the fade-out stops at once",
       {{1.0, scan::kEsc}, {1.3, scan::Released(scan::kDelete)}},
       false,
       88,
       94},
      {"Delete released in the fade-in skips the fade-out",
       {{2.0, scan::Released(scan::kDelete)}},
       false,
       138,
       144},
  };
  for (const auto& c : cases) {
    ShowRig r;
    Time t0 = r.m.Now();
    for (auto [s, code] : c.keys) r.SendAt(t0 + platform::Seconds(s), code);
    r.p.control.SpeedMode = 0;
    r.p.vga.SetGraphicsMode();
    std::int64_t start = r.Frame();
    EXPECT_EQ(r.p.title.RunTitleScreen(), c.result) << c.what;
    EXPECT_GE(r.Frame() - start, c.min_frames) << c.what;
    EXPECT_LE(r.Frame() - start, c.max_frames) << c.what;
  }
}

TEST_F(Title, EndsBlackAndCleared) {
  rig.SendAt(rig.m.Now(), scan::kSpace);
  Run();
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(rig.m.vga().DacColour(static_cast<std::uint8_t>(i)), (std::array<std::uint8_t, 3>{}));
  for (std::uint16_t a : {std::uint16_t{0}, std::uint16_t{16007}, std::uint16_t{38719}})
    EXPECT_EQ(rig.m.mem().Read8(0xA000, a), 0) << "offset " << a;
}

}  // namespace
}  // namespace qor::show_test
