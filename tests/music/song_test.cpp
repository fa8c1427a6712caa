// How the song runs (speeds, breaks and jumps in the player's order), the seamless loops of
// the generated tones, and the shipped music: it builds, loops through a jump, and the
// program's own loader takes it with every loop where the generator put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "control/program.h"
#include "platform/machine.h"
#include "testkit/fixtures.h"
#include "tools/music/module_file.h"

namespace qor::music {
namespace {

struct WalkCase {
  const char* first_row;  // row 0 of pattern a
  double seconds;
  int loop_position;
  int loop_row;
};

class Walks : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walks, FollowTheJumpsAndSpeeds) {
  // Pattern b has B00 in row 0 and, in row 16, F03 and B00.
  Faults faults;
  const Score score = ReadScore(std::string("pattern a\n00  ") + GetParam().first_row +
                                    "\npattern b\n"
                                    "00  ... .. ... | ... .. ... | ... .. ... | ... .. B00\n"
                                    "16  ... .. F03 | ... .. ... | ... .. ... | ... .. B00\n"
                                    "order a b\n",
                                "walk.txt", faults);
  ASSERT_TRUE(faults.Empty()) << Describe(faults.List()[0]);
  const SongWalk walk = WalkSong(score);
  EXPECT_FALSE(walk.runs_off);
  EXPECT_NEAR(walk.seconds, GetParam().seconds, 1e-9);
  EXPECT_EQ(walk.loop_position, GetParam().loop_position);
  EXPECT_EQ(walk.loop_row, GetParam().loop_row);
}

INSTANTIATE_TEST_SUITE_P(
    Song, Walks,
    ::testing::Values(
        // All 64 rows of a at speed 6, then b's row 0 jumps back.
        WalkCase{"... .. ... | ... .. ... | ... .. ... | ... .. ...", 65 * 6 / 50.0, 0, 0},
        // A later break row wins over an earlier jump's row 0: b row 16 sets speed 3, so
        // a's row 0 comes again at another speed before the song repeats.
        WalkCase{"... .. B01 | ... .. ... | ... .. D10 | ... .. ...", (6 + 3 + 3) / 50.0, 1, 16},
        // A later jump sets row 0 again.
        WalkCase{"... .. D10 | ... .. ... | ... .. B01 | ... .. ...", (6 + 6) / 50.0, 0, 0},
        // F on the row sets the speed of that very row.
        WalkCase{"... .. F02 | ... .. ... | ... .. B01 | ... .. ...", (2 + 2) / 50.0, 0, 0}));

TEST(Tones, LoopRepeatsSeamlessly) {
  // The same chord made once with a loop of 640 bytes and once with a loop of 1280 bytes
  // behind the same lead-in: the longer one must be the shorter one with its loop played
  // twice, which holds only when every partial completes whole cycles in the loop.
  Faults faults;
  const InstrumentSet set = ReadInstruments(
      "01 a tone length=1200 loop=640 cycle=32 wave=saw voices=2 detune=1 chord=0,4,7 sub=0.5\n"
      "02 b tone length=1840 loop=1280 cycle=32 wave=saw voices=2 detune=2 chord=0,4,7 sub=0.5\n",
      "i.txt", faults);
  ASSERT_TRUE(faults.Empty()) << Describe(faults.List()[0]);
  const SampleData& once = set.Find(1)->sample;
  const SampleData& twice = set.Find(2)->sample;
  ASSERT_EQ(once.loop_start, 560u);
  ASSERT_EQ(twice.loop_start, 560u);
  std::vector<std::int8_t> expected = once.bytes;
  expected.insert(expected.end(), once.bytes.begin() + 560, once.bytes.end());
  EXPECT_EQ(twice.bytes, expected);
}

std::string ReadText(const std::string& name) {
  std::ifstream in(std::string(QOR_MUSIC_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ShippedMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    instruments = ReadInstruments(ReadText("instruments.txt"), "instruments.txt", faults);
    score = ReadScore(ReadText("score.txt"), "score.txt", faults);
    if (faults.Empty()) CheckInstruments(score, instruments, "score.txt", faults);
    for (const Fault& f : faults.List()) ADD_FAILURE() << Describe(f);
    module = BuildModule(score, instruments);
  }
  Faults faults;
  InstrumentSet instruments;
  Score score;
  std::vector<std::uint8_t> module;
};

TEST_F(ShippedMusic, LoopsBackToItsStartAfterTwoToThreeMinutes) {
  const SongWalk walk = WalkSong(score);
  EXPECT_FALSE(walk.runs_off);
  EXPECT_EQ(walk.loop_position, 0);
  EXPECT_EQ(walk.loop_row, 0);
  EXPECT_GE(walk.seconds, 120.0);
  EXPECT_LE(walk.seconds, 180.0);
  EXPECT_GE(module.size(), 40000u);
  EXPECT_LE(module.size(), MaxModuleBytes);
}

TEST_F(ShippedMusic, UsesTheTrackersExpressiveEffects) {
  std::set<int> used;
  for (const Pattern& p : score.patterns) {
    for (const auto& row : p.rows) {
      for (const Cell& c : row) {
        if (c.command != 0 || c.parameter != 0)
          used.insert(c.command == 0xE ? 0xE0 | (c.parameter >> 4) : c.command);
      }
    }
  }
  for (int effect : {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0xA, 0xB, 0xC, 0xF, 0xE9})
    EXPECT_TRUE(used.contains(effect)) << std::hex << "effect " << effect << " is not used";
}

// The shipped module in a fresh machine's DOS folder, loaded by the program's own player.
class LoadedMusic : public ShippedMusic {
 protected:
  void Load(bool stereo) {
    {
      std::ofstream f(dir.path() / "MODULE.MOD", std::ios::binary);
      f.write(reinterpret_cast<const char*>(module.data()),
              static_cast<std::streamsize>(module.size()));
    }
    platform::MachineConfig config;
    config.dos_dir = dir.path();
    machine = std::make_unique<platform::Machine>(config);
    program = std::make_unique<Program>(*machine);
    program->player.PlayerInit();
    program->probe.DspPort = 0x220;  // a known card: no probe
    program->probe.StereoFlag = stereo ? 1 : 0;
    ASSERT_EQ(program->player.LoadModule("MODULE.MOD", 22000), 0);
  }
  // The mixer's bytes for `seconds` of music, one buffer after the other.
  std::vector<std::uint8_t> Play(double seconds) {
    ModulePlayer& pl = program->player;
    const std::size_t want =
        static_cast<std::size_t>(seconds * 22000) * (program->probe.StereoFlag ? 2 : 1);
    std::vector<std::uint8_t> out;
    while (out.size() < want) {
      pl.OutPos = pl.BufferOffset[0];
      pl.OutEnd = static_cast<std::uint16_t>(pl.OutPos + pl.MixLength);
      pl.BufferFull = 0;
      const std::uint16_t from = pl.OutPos;
      pl.CallMixerHook(pl.MixLength);
      std::vector<std::uint8_t> block(pl.OutPos - from);
      machine->mem().CopyOut(platform::FarPtr{pl.OutSegment, from}, block);
      out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(want);
    return out;
  }
  testkit::TempDir dir;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<Program> program;
};

TEST_F(LoadedMusic, ProgramsLoaderTakesEveryLoopAsMade) {
  Load(false);
  EXPECT_EQ(program->player.InstrumentCount, 31);
  EXPECT_EQ(program->player.PatternCount, score.patterns.size());
  for (const Instrument& i : instruments.All()) {
    SCOPED_TRACE(i.name);
    const InstrumentInfo& info = program->player.Instruments[static_cast<std::size_t>(i.number)];
    const SampleData& s = i.sample;
    ASSERT_NE(info.Segment, 0);
    EXPECT_EQ(info.End - info.Start, static_cast<int>(s.bytes.size()));
    EXPECT_EQ(info.Volume, i.volume);
    if (s.loop_length == 0) {
      EXPECT_EQ(info.LoopStart, 0);
    } else {
      EXPECT_EQ(info.LoopStart - info.Start, static_cast<int>(s.loop_start));
      EXPECT_EQ(info.LoopEnd - info.Start, static_cast<int>(s.loop_start + s.loop_length));
    }
  }
}

TEST_F(LoadedMusic, BothStereoSidesCarryTheMusicThroughoutTheSong) {
  // Channels 2 and 3 sound on one side, 1 and 4 on the other: over every pattern's length
  // of the song, neither side falls silent and the two stay within 4.5 dB of each other.
  Load(true);
  const SongWalk walk = WalkSong(score);
  const std::vector<std::uint8_t> frames = Play(walk.seconds);
  const std::size_t window = static_cast<std::size_t>(7.68 * 22000) * 2;
  for (std::size_t at = 0; at + window <= frames.size(); at += window) {
    double side[2] = {0, 0};
    for (std::size_t i = at; i < at + window; ++i) {
      const double v = frames[i] - 128.0;
      side[i % 2] += v * v;
    }
    const double first = std::sqrt(side[0] / (static_cast<double>(window) / 2));
    const double second = std::sqrt(side[1] / (static_cast<double>(window) / 2));
    SCOPED_TRACE(testing::Message() << "from " << static_cast<double>(at) / 2 / 22000 << " s");
    EXPECT_GT(first, 4.0);
    EXPECT_GT(second, 4.0);
    EXPECT_LT(std::abs(20 * std::log10(first / second)), 4.5);
  }
}

}  // namespace
}  // namespace qor::music
