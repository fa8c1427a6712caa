#include <gtest/gtest.h>

#include "tests/sound/sound_rig.h"

namespace qor::sound_test {
namespace {

constexpr std::uint16_t kRate = 22000;

struct Mode {
  const char* name;
  BlasterModel model;
  bool stereo;
  std::uint8_t time_constant;  // LoadModule's for 22000 Hz
};
const Mode kModes[] = {
    {"mono", BlasterModel::kSb2, false, 0xD3},
    {"stereo", BlasterModel::kPro, true, 0xE9},
};

std::vector<std::uint8_t> StartCommands(const Mode& mode, std::uint16_t length, bool tc) {
  std::vector<std::uint8_t> c;
  if (tc) c = {0x40, mode.time_constant};
  const std::uint8_t lo = static_cast<std::uint8_t>(length),
                     hi = static_cast<std::uint8_t>(length >> 8);
  if (mode.stereo) {
    c.insert(c.end(), {0x48, lo, hi, 0x91});
  } else {
    c.insert(c.end(), {0x14, lo, hi});
  }
  return c;
}

// The mixer's own bytes for `blocks` blocks, mixed on a second machine without a card
// in the way: the stream the playback must play, MixLength bytes per block.
std::vector<std::vector<std::uint8_t>> MixedBlocks(const Mode& mode, int blocks) {
  SoundRig rig(CardConfig(mode.model));
  rig.WriteFile("SONG.MOD", SongBytes());
  rig.p().music.StartMusic("SONG", kRate, 7);
  ModulePlayer& pl = rig.p().player;
  std::vector<std::vector<std::uint8_t>> out;
  for (int b = 0; b < blocks; ++b) {
    pl.OutPos = pl.BufferOffset[0];
    pl.OutEnd = static_cast<std::uint16_t>(pl.OutPos + pl.MixLength);
    pl.BufferFull = 0;
    pl.CallMixerHook(static_cast<std::uint16_t>(mode.stereo ? pl.MixLength / 2 : pl.MixLength));
    std::vector<std::uint8_t> block(pl.MixLength);
    rig.m().mem().CopyOut(platform::FarPtr{pl.OutSegment, pl.BufferOffset[0]}, block);
    out.push_back(std::move(block));
  }
  return out;
}

// The card plays block after block without waiting for the mixer: with a mixer far ahead,
// and with the show's own budget (rate / 70 + 10 a frame) at the highest rate, where a
// block lasts little longer than the frames the budget needs to fill it, also when the
// frames begin a while after the first block has started (the show calibrates its
// raster interrupt in between).
TEST(Playback, PlaysEveryBlockButOneByteGaplessFromAlternateBuffers) {
  struct Budget {
    const char* name;
    int per_frame;        // -1: the show's
    int frames_at_start;  // frames without a service after the first block started
  };
  const Budget budgets[] = {{"mixer far ahead", 1000, 0}, {"show's budget", -1, 4}};
  for (const Mode& mode : kModes)
    for (const Budget& budget : budgets) {
      SCOPED_TRACE(std::string(mode.name) + ", " + budget.name);
      constexpr int kBlocks = 6;
      SoundRig rig(CardConfig(mode.model));
      AudioLog audio;
      rig.m().SetAudioSink(&audio);
      PortLog log(rig.m(), DmaAndDspPorts());
      StartSong(rig, kRate);
      const ModulePlayer& pl = rig.p().player;
      const std::uint16_t ml = pl.MixLength;
      const Time block_time =
          static_cast<Time>(ml - 1) * platform::Blaster::BytePeriod(mode.time_constant);
      rig.m().Spend(budget.frames_at_start * platform::kPicosPerSecond / 70);
      RunFrames(rig, static_cast<int>(kBlocks * block_time * 70 / platform::kPicosPerSecond) + 10,
                kRate, budget.per_frame);

      auto transfers = log.Transfers(0x22C);
      ASSERT_GE(transfers.size(), std::size_t{kBlocks});
      for (std::size_t i = 0; i < transfers.size(); ++i) {
        const int buffer = i % 2;
        const std::uint16_t address =
            static_cast<std::uint16_t>(pl.BufferOffset[buffer] + (mode.stereo && buffer ? 1 : 0));
        EXPECT_EQ(transfers[i].address, address) << i;
        EXPECT_EQ(transfers[i].page, pl.BufferDmaPage[buffer]) << i;
        EXPECT_EQ(transfers[i].count, ml - 2) << i << ": every transfer moves MixLength - 1 bytes";
        EXPECT_EQ(transfers[i].dsp, StartCommands(mode, ml - 2, i == 0)) << i;
        if (i > 0) {
          // Started by the handler as the previous block's last byte was fetched.
          EXPECT_NEAR(static_cast<double>(transfers[i].start - transfers[i - 1].start),
                      static_cast<double>(block_time), 100e6)
              << i;
        }
      }
      EXPECT_EQ(rig.p().output.DmaIdle, 0);

      // What the card played: the mixer's blocks less one byte each, back to back.
      rig.m().blaster().FlushAudio();
      const Time period = platform::Blaster::BytePeriod(mode.time_constant);
      std::int64_t first = (transfers[0].start + period - 1) / period;
      if (mode.stereo && first % 2) ++first;
      std::vector<std::uint8_t> expected;
      auto mixed = MixedBlocks(mode, kBlocks);
      for (int b = 0; b < kBlocks; ++b) {
        const int from = mode.stereo && b % 2 ? 1 : 0;
        expected.insert(expected.end(), mixed[b].begin() + from, mixed[b].begin() + from + ml - 1);
      }
      ASSERT_GE(audio.bytes.size(), first + expected.size());
      std::vector<std::uint8_t> played(audio.bytes.begin() + first,
                                       audio.bytes.begin() + first + expected.size());
      EXPECT_TRUE(played == expected) << "played stream differs from the mixer's";
      EXPECT_EQ(audio.format.channels, mode.stereo ? 2 : 1);
    }
}

// The first call's budget (32000) is larger than two blocks: the call that swaps to B goes
// on mixing, so both buffers are full before the show's frames begin.
TEST(Playback, FirstServiceFillsAStartsItSwapsToBAndFillsBWithTheRest) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    SoundRig rig(CardConfig(mode.model));
    StartSong(rig, kRate);
    const ModulePlayer& pl = rig.p().player;
    const DmaOutput& out = rig.p().output;
    EXPECT_TRUE(rig.m().blaster().Playing());
    EXPECT_EQ(out.NextBuffer, 1);
    EXPECT_EQ(out.BlockDone, 0);
    EXPECT_EQ(out.DmaIdle, 0);
    EXPECT_EQ(pl.BufferFull, 1);
    EXPECT_EQ(pl.OutSegment, pl.BufferPageSegment[1]);
    EXPECT_EQ(pl.OutEnd, pl.BufferOffset[1] + pl.MixLength);
    EXPECT_EQ(pl.OutPos, pl.OutEnd);
    EXPECT_EQ(out.DmaPage, pl.BufferDmaPage[1]);
    EXPECT_EQ(out.DmaAddress, pl.BufferOffset[1] + (mode.stereo ? 1 : 0));
    EXPECT_EQ(rig.m().blaster().MixerRegister(0x0E) & 0x22, mode.stereo ? 0x22 : 0x00);
  }
}

TEST(Playback, AServiceCallWithTheBufferFullAndNoBlockEndDoesNothing) {
  SoundRig rig(CardConfig(BlasterModel::kPro));
  StartSong(rig, kRate);  // A playing, B filled
  ModulePlayer& pl = rig.p().player;
  DmaOutput& out = rig.p().output;
  ASSERT_EQ(pl.BufferFull, 1);
  PortLog log(rig.m(), DmaAndDspPorts());
  const auto before = std::make_tuple(pl.OutPos, pl.OutSegment, pl.OutEnd, out.DmaAddress,
                                      out.DmaPage, out.NextBuffer, out.DmaIdle, out.BlockDone);
  rig.p().music.ServiceMusic();
  EXPECT_EQ(std::make_tuple(pl.OutPos, pl.OutSegment, pl.OutEnd, out.DmaAddress, out.DmaPage,
                            out.NextBuffer, out.DmaIdle, out.BlockDone),
            before);
  EXPECT_TRUE(log.writes.empty());
}

TEST(Playback, UnderrunLeavesTheCardIdleUntilTheMixerIsDoneThenRestartsWithTimeConstant) {
  SoundRig rig(CardConfig(BlasterModel::kSb2));
  PortLog log(rig.m(), DmaAndDspPorts());
  StartSong(rig, kRate);
  // A slow mixer: 100 samples a frame, far less than the card plays.
  constexpr int kBudget = 100;
  RunFrames(rig, 100, kRate, kBudget);  // past the end of blocks A and B (about 1.26 s)
  EXPECT_EQ(rig.p().output.DmaIdle, 1);
  EXPECT_EQ(rig.p().output.BlockDone, 1);
  EXPECT_FALSE(rig.m().blaster().Playing());
  ASSERT_EQ(log.Transfers(0x22C).size(), 2u);
  const ModulePlayer& pl = rig.p().player;
  int frames = 0;
  std::uint16_t left_in_a = 0;
  while (log.Transfers(0x22C).size() < 3 && frames++ < 400) {
    left_in_a = static_cast<std::uint16_t>(pl.OutEnd - pl.OutPos);
    RunFrames(rig, 1, kRate, kBudget);
  }
  auto transfers = log.Transfers(0x22C);
  ASSERT_EQ(transfers.size(), 3u);
  EXPECT_EQ(transfers[2].address, pl.BufferOffset[0]);
  EXPECT_EQ(transfers[2].dsp, StartCommands(kModes[0], pl.MixLength - 2, true));
  EXPECT_EQ(rig.p().output.DmaIdle, 0);
  EXPECT_EQ(rig.p().output.NextBuffer, 1) << "the mixer is on B";
  EXPECT_EQ(pl.OutPos, pl.BufferOffset[1] + kBudget - left_in_a)
      << "the call that restarted the card mixed the rest of its budget into B";
}

}  // namespace
}  // namespace qor::sound_test
