// The mixer's bytes, its stepping, loops and sample ends, the buffer contract and the
// tick cadence.
#include <gtest/gtest.h>

#include "tests/player/player_rig.h"

namespace qor::testing {
namespace {

// Four instruments of constant bytes, one note on each channel in row 0.
ModuleWriter FourVoices(std::array<std::int8_t, 4> values, std::uint8_t volume) {
  ModuleWriter w;
  for (int c = 0; c < 4; ++c) {
    w.samples[c] = ModuleWriter::Constant(1000, values[c], volume);
    w.Set(0, 0, c + 1, Note{428, static_cast<std::uint8_t>(c + 1)});
  }
  return w;
}

TEST(Mixer, SilenceIsMidScale) {
  for (bool stereo : {false, true}) {
    PlayerRig rig;
    ASSERT_EQ(rig.Load(ModuleWriter{}, 22050, stereo), 0);
    const auto bytes = rig.Mix(1000);
    ASSERT_EQ(bytes.size(), stereo ? 2000u : 1000u);
    for (auto b : bytes) ASSERT_EQ(b, 128);
  }
}

TEST(Mixer, MonoBytesFromFourChannels) {
  struct Case {
    std::int8_t value;
    std::uint8_t volume;
    std::uint8_t byte;
  };
  const Case cases[] = {
      {-128, 64, 0}, {127, 64, 252}, {-1, 64, 124},  // -1 contributes floor(-1/4) = -1
      {0, 64, 128},  {100, 32, 176}, {-100, 32, 76}, {127, 0, 128},
  };
  for (const Case& c : cases) {
    PlayerRig rig;
    ASSERT_EQ(rig.Load(FourVoices({c.value, c.value, c.value, c.value}, c.volume)), 0);
    rig.RunToRow();
    const auto bytes = rig.Mix(300);
    for (auto b : bytes) ASSERT_EQ(b, c.byte) << int{c.value} << " " << int{c.volume};
  }
}

TEST(Mixer, StereoPairsChannels) {
  // First byte of a frame: channels 2 and 3; second byte: channels 1 and 4, doubled.
  PlayerRig rig;
  ASSERT_EQ(rig.Load(FourVoices({64, -64, -32, 4}, 64), 22050, true), 0);
  rig.RunToRow();
  const auto bytes = rig.Mix(200);
  ASSERT_EQ(bytes.size(), 400u);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    ASSERT_EQ(bytes[i], 2 * (-16 - 8) + 128);
    ASSERT_EQ(bytes[i + 1], 2 * (16 + 1) + 128);
  }
}

// A ramp instrument whose byte k is 4k, so at volume 64 the output byte is 128 + position.
class RampRig : public PlayerRig {
 public:
  RampRig(std::uint16_t repeat_start, std::uint16_t repeat_length) {
    ModuleWriter w;
    w.samples[0].words = 6;
    for (int k = 0; k < 12; ++k) w.samples[0].data.push_back(static_cast<std::uint8_t>(4 * k));
    w.samples[0].repeat_start = repeat_start;
    w.samples[0].repeat_length = repeat_length;
    w.Set(0, 0, 1, Note{428, 1});
    EXPECT_EQ(Load(w), 0);
    RunToRow();
  }
  std::vector<int> Positions(std::uint16_t step, int count) {
    Channel(1).StepInt = static_cast<std::uint8_t>(step >> 8);
    Channel(1).StepFrac = static_cast<std::uint8_t>(step);
    std::vector<int> out;
    for (auto b : Mix(static_cast<std::uint16_t>(count))) out.push_back(b - 128);
    return out;
  }
};

TEST(Mixer, FractionalStepAdvancesOneTwo) {
  RampRig rig(0, 0);
  EXPECT_EQ(rig.Positions(0x0180, 7), (std::vector<int>{1, 3, 4, 6, 7, 9, 10}));
}

TEST(Mixer, LoopAndEnd) {
  {  // loop bytes 4..9 after one whole pass; the overshoot is dropped
    RampRig rig(2, 3);
    EXPECT_EQ(rig.Positions(0x0100, 20),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 4, 5, 6, 7, 8, 9, 4, 5, 6}));
  }
  {  // step 3 overshooting the loop end also lands on the loop start
    RampRig rig(2, 3);
    EXPECT_EQ(rig.Positions(0x0300, 7), (std::vector<int>{3, 6, 9, 4, 7, 4, 7}));
  }
  {  // a loop from byte 1 to byte 16 of the 12-byte sample keeps its 15 bytes, the four
     // past the sample silent
    RampRig rig(0, 8);
    EXPECT_EQ(rig.Positions(0x0100, 30),
              (std::vector<int>{1, 2, 3, 4, 5, 6,  7,  8, 9, 10, 11, 1, 2, 3, 4,
                                5, 6, 7, 8, 9, 10, 11, 0, 0, 0,  0,  1, 2, 3, 4}));
  }
  {  // without a loop the channel falls silent at the end and its segment is cleared
    RampRig rig(0, 0);
    EXPECT_EQ(rig.Positions(0x0200, 8), (std::vector<int>{2, 4, 6, 8, 10, 0, 0, 0}));
    EXPECT_EQ(rig.Channel(1).Segment, 0);
  }
}

TEST(Mixer, PositionPastTheEnd) {
  {  // as a sample offset beyond the sample leaves it: the next sample is the loop start
    RampRig rig(2, 3);
    rig.Channel(1).Position = 20;
    EXPECT_EQ(rig.Positions(0x0100, 7), (std::vector<int>{4, 5, 6, 7, 8, 9, 4}));
  }
  {  // the offset is a 16-bit register: it wraps to the sample's start and plays on
    RampRig rig(0, 0);
    rig.Channel(1).Position = 0xFFFF;
    EXPECT_EQ(rig.Positions(0x0200, 7), (std::vector<int>{1, 3, 5, 7, 9, 11, 0}));
  }
}

TEST(Mixer, PiecesMixLikeOneCall) {
  // Position, fraction and end go back to the channel between calls.
  RampRig whole(2, 3), pieces(2, 3);
  const auto expected = whole.Positions(0x0170, 60);
  std::vector<int> got;
  for (int n : {1, 2, 7, 3, 11, 5, 13, 18}) {
    const auto part = pieces.Positions(0x0170, n);
    got.insert(got.end(), part.begin(), part.end());
  }
  EXPECT_EQ(got, expected);
}

TEST(Mixer, SetStep) {
  struct Case {
    std::uint16_t rate, period, step;
  };
  const Case cases[] = {
      {22050, 428, 42058 / 428}, {22050, 113, 42058 / 113}, {8000, 856, 115045 / 856},
      {8000, 2, 115045 / 2},     {8000, 1, 0xFFFF},  // past 16 bits: the highest step
      {8000, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    PlayerRig rig;
    ASSERT_EQ(rig.Load(ModuleWriter{}, c.rate), 0);
    rig.Channel(2).Accumulator = 0x77;
    rig.program->player.SetStep(rig.Channel(2), c.period);
    EXPECT_EQ(rig.Step(2), c.step) << c.rate << " " << c.period;
    EXPECT_EQ(rig.Channel(2).Accumulator, 0);
  }
}

TEST(Mixer, BufferContract) {
  PlayerRig rig;
  ASSERT_EQ(rig.Load(ModuleWriter{}), 0);
  auto& pl = rig.program->player;
  auto& mem = rig.machine->mem();
  const std::uint16_t start = pl.OutPos;
  mem.Fill(platform::FarPtr{pl.OutSegment, start}, 16, 0x55);

  pl.OutEnd = static_cast<std::uint16_t>(start + 5);
  pl.MixMono(5);  // exactly fills: the flag waits for the next iteration
  EXPECT_EQ(pl.OutPos, start + 5);
  EXPECT_EQ(pl.BufferFull, 0);
  pl.MixMono(3);  // finds the buffer full: writes nothing
  EXPECT_EQ(pl.OutPos, start + 5);
  EXPECT_EQ(pl.BufferFull, 1);
  EXPECT_EQ(mem.Read8(pl.OutSegment, static_cast<std::uint16_t>(start + 4)), 128);
  EXPECT_EQ(mem.Read8(pl.OutSegment, static_cast<std::uint16_t>(start + 5)), 0x55);

  pl.OutPos = start;
  pl.BufferFull = 0;
  pl.MixMono(9);  // stops early when full
  EXPECT_EQ(pl.OutPos, start + 5);
  EXPECT_EQ(pl.BufferFull, 1);
}

TEST(Mixer, TickCadence) {
  for (bool stereo : {false, true}) {
    PlayerRig rig;
    ASSERT_EQ(rig.Load(ModuleWriter{}, 22050, stereo), 0);
    auto& pl = rig.program->player;
    rig.Mix(1);  // the first tick follows the first sample
    EXPECT_EQ(pl.TickCounter, 5);
    EXPECT_EQ(pl.TickSamplesLeft, 441);
    rig.Mix(440);
    EXPECT_EQ(pl.TickCounter, 5);
    rig.Mix(1);
    EXPECT_EQ(pl.TickCounter, 4);
    rig.Mix(441 * 3);
    EXPECT_EQ(pl.TickCounter, 1);
  }
}

}  // namespace
}  // namespace qor::testing
