// The music as the intro's own `--wav` records it: from the first block on, the card
// plays the mixer's blocks in order, each less its one unplayed byte, and never waits
// for the mixer, at the first join nor later, at the highest rate in mono and stereo,
// at middle rates and in Water mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/time.h"
#include "testkit/program_rig.h"
#include "testkit/wav_file.h"
#include "tests/e2e/intro_run.h"

namespace qor::e2e {
namespace {

// The card's interrupt waits while the raster interrupt runs with interrupts off: at the
// top of every frame it waits from 1000 timer clocks (0.84 ms) before the end of the
// retrace until that end, then writes up to 522 palette bytes during the fades (1 µs
// each). A block that ends meanwhile is followed up to 1.4 ms late; any longer stretch
// of idle card means the next block was not mixed in time.
constexpr platform::Time kRasterHold = platform::Micros(1500);
// In Water mode the interrupt at the split line runs the water effect too, with
// interrupts off: 104 scan lines at most (3 for the split, 2 for each of the 37 water
// rows and one more for each of up to 27 rows that move), 3.30 ms.
constexpr platform::Time kWaterHold = platform::Micros(3400);

// The bytes the card must play: the blocks the intro's mixer makes from the module inside
// the program file, less one byte each (buffer A's last byte; in stereo buffer B's first).
std::vector<std::uint8_t> PlayedBlocks(std::uint16_t rate, bool stereo, int blocks) {
  testkit::ProgramRig rig;
  std::filesystem::copy_file(ProgramFile(), rig.dir.path() / "!QOR.EXE");
  Program& p = *rig.program;
  p.archive.OpenArchive();
  ModulePlayer& pl = p.player;
  pl.PlayerInit();
  pl.ModuleBase = p.archive.ResourceFileOffset("MODULE  ");
  p.probe.StereoFlag = stereo ? 1 : 0;
  p.probe.DspPort = 0x220;
  if (pl.LoadModule("!QOR.EXE", rate) != 0) return {};
  // Both this machine and the show's place the buffers just past a 64 KB boundary, so
  // their blocks have the same length.
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> block(pl.MixLength);
  for (int b = 0; b < blocks; ++b) {
    pl.OutPos = pl.BufferOffset[0];
    pl.OutEnd = static_cast<std::uint16_t>(pl.OutPos + pl.MixLength);
    pl.BufferFull = 0;
    pl.CallMixerHook(static_cast<std::uint16_t>(stereo ? pl.MixLength / 2 : pl.MixLength));
    rig.machine->mem().CopyOut(platform::FarPtr{pl.OutSegment, pl.BufferOffset[0]}, block);
    const int from = stereo && b % 2 ? 1 : 0;
    out.insert(out.end(), block.begin() + from, block.begin() + from + pl.MixLength - 1);
  }
  return out;
}

std::size_t FirstSound(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::size_t>(
      std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v != 0x80; }) -
      bytes.begin());
}

TEST(MusicJoins, TheCardPlaysTheMixersBlocksWithoutWaitingForTheMixer) {
  struct Case {
    const char* card;
    std::uint8_t rate_index;
    bool stereo;
    std::uint8_t speed_mode;
  };
  const Case cases[] = {{"sb16:220:5", 17, false, 0}, {"pro:220:7", 17, true, 0},
                        {"sb2:220:5", 11, false, 0},  {"pro:220:7", 6, true, 0},
                        {"sb16:220:5", 15, false, 1}, {"pro:220:7", 15, true, 1}};
  constexpr double kMusicSeconds = 12;
  ASSERT_FALSE(ProgramFile().empty()) << "no !QOR.EXE in the build tree (QOR_BINARY_DIR)";
  for (const Case& c : cases) {
    const std::uint16_t rate = static_cast<std::uint16_t>(5000 + 1000 * c.rate_index);
    SCOPED_TRACE(std::string(c.card) + " at " + std::to_string(rate) + " Hz" +
                 (c.speed_mode ? ", Water" : ""));
    testkit::TempDir out;
    const auto wav_path = out.path() / "show.wav";
    RunPlan plan;
    plan.args = {"--blaster", c.card, "--wav", wav_path.string()};
    plan.config = ConfigBytes(c.rate_index, c.speed_mode);
    plan.keys = "1.5:Enter";
    plan.seconds = 30 + kMusicSeconds;  // the music starts at about 29.3 s
    RunResult r = RunIntroPath(plan);
    ASSERT_EQ(r.code, 124);
    const testkit::WavFile wav = testkit::ReadWavFile(wav_path);
    ASSERT_EQ(wav.channels, c.stereo ? 2 : 1);
    const double slot_seconds = 1.0 / (wav.rate * wav.channels);
    auto seconds = [&](std::size_t slots) { return static_cast<double>(slots) * slot_seconds; };
    const platform::Time hold = c.speed_mode ? kWaterHold : kRasterHold;
    const auto hold_slots = static_cast<std::size_t>(static_cast<double>(hold) /
                                                     platform::kPicosPerSecond / slot_seconds);

    const auto blocks = static_cast<int>(kMusicSeconds / (14000 * slot_seconds)) + 2;
    const std::vector<std::uint8_t> want = PlayedBlocks(rate, c.stereo, blocks);
    ASSERT_FALSE(want.empty());
    const std::vector<std::uint8_t>& got = wav.data;
    const std::size_t first = FirstSound(got);
    const std::size_t lead = FirstSound(want);
    ASSERT_LT(first, got.size()) << "no music recorded";
    ASSERT_GE(first, lead);

    // Walk both streams; where they part, the card must show idle slots (0x80) and then
    // go on with the byte the mixer made next.
    std::size_t i = first - lead, j = 0;
    constexpr std::size_t kResume = 64;  // bytes that must match again after a stretch
    while (i + kResume < got.size() && j + kResume < want.size()) {
      if (got[i] == want[j]) {
        ++i, ++j;
        continue;
      }
      auto resumes = [&](std::size_t at) {
        return at + kResume <= got.size() &&
               std::equal(want.begin() + j, want.begin() + j + kResume, got.begin() + at);
      };
      std::size_t g = 0;
      while (i + g < got.size() && got[i + g] == 0x80 && !resumes(i + g)) ++g;
      ASSERT_TRUE(resumes(i + g)) << "the card's output leaves the mixer's bytes "
                                  << seconds(i - first) << " s after the first block started";
      EXPECT_LE(g, hold_slots) << "the card idled " << seconds(g) * 1000 << " ms, "
                               << seconds(i - first) << " s after the first block";
      i += g;
    }
    EXPECT_GE(seconds(i - first), kMusicSeconds - 2) << "too little music compared";
  }
}

}  // namespace
}  // namespace qor::e2e
