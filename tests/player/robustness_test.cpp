// Damaged and hostile module files: the loader accepts them, and playing them never
// reads a sample byte outside its instrument or writes outside the buffer being filled.
#include <gtest/gtest.h>

#include <functional>

#include "tests/player/player_rig.h"

namespace qor::testing {
namespace {

std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

ModuleWriter Base() {
  ModuleWriter w;
  for (int i = 0; i < 8; ++i) {
    w.samples[i] = ModuleWriter::Constant(static_cast<std::uint16_t>(50 + 300 * i),
                                          static_cast<std::int8_t>(20 * i));
    w.samples[i].repeat_start = static_cast<std::uint16_t>(10 * i);
    w.samples[i].repeat_length = static_cast<std::uint16_t>(40 + 20 * i);
    w.samples[i].finetune = static_cast<std::uint8_t>(2 * i);
  }
  w.orders = {0, 1, 2, 3};
  w.patterns.resize(4);
  for (int p = 0; p < 4; ++p) {
    const auto noise = Noise(1024, static_cast<std::uint32_t>(p + 1));
    std::copy(noise.begin(), noise.end(), w.patterns[p].begin());
  }
  return w;
}

struct Case {
  const char* name;
  std::function<std::vector<std::uint8_t>()> file;
};

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> v, std::size_t n) {
  v.resize(std::min(n, v.size()));
  return v;
}

const Case kCases[] = {
    {"random patterns", [] { return Base().Bytes(); }},
    {"cut inside the header", [] { return Cut(Base().Bytes(), 500); }},
    {"cut inside the patterns", [] { return Cut(Base().Bytes(), 2500); }},
    {"order table beyond the file",
     [] {
       ModuleWriter w = Base();
       w.orders[5] = 60;
       return w.Bytes();
     }},
    {"order entry 200",  // once overran the pattern table, which had room for 128
     [] {
       ModuleWriter w = Base();
       w.orders[3] = 200;
       return w.Bytes();
     }},
    {"loops far outside",
     [] {
       ModuleWriter w = Base();
       for (auto& s : w.samples) s.repeat_start = 0xFFF0, s.repeat_length = 0xFFFF;
       w.samples[0].repeat_start = 1;
       return w.Bytes();
     }},
    {"longest samples, no data",
     [] {
       ModuleWriter w = Base();
       for (int i = 0; i < 6; ++i) w.samples[i].words = 0xFFFF, w.samples[i].repeat_length = 0xFFFF;
       return w.Bytes();
     }},
    {"short layout, instruments above 15",
     [] {
       ModuleWriter w = Base();
       w.signature = "ABCD";
       for (int row = 0; row < 64; ++row)
         w.Set(0, row, 1 + row % 4,
               Note{static_cast<std::uint16_t>(row * 64), 31, static_cast<std::uint8_t>(row % 16),
                    static_cast<std::uint8_t>(row * 4)});
       return w.Bytes();
     }},
    {"noise with modest sample lengths",
     [] {
       // Random finetunes, volumes, loops and order table; lengths kept below 1024 words so
       // that the samples fit in memory (more is the memory failure, tested elsewhere).
       auto v = Noise(20000, 99);
       for (int i = 0; i < 31; ++i) v[20 + 30 * i + 22] &= 0x03;
       v[1080] = 'M', v[1081] = '.';
       return v;
     }},
};

TEST(Robustness, DamagedModulesPlayInsideTheirBlocks) {
  for (const Case& c : kCases) {
    PlayerRig rig;
    rig.WriteFile("SONG.MOD", c.file());
    rig.program->probe.DspPort = 0x220;
    auto& pl = rig.program->player;
    std::uint8_t result = 0xFF;
    try {
      result = pl.LoadModule("SONG.MOD", 22050);
    } catch (const platform::ProgramExit& e) {
      FAIL() << c.name << ": exit " << e.code;
    }
    ASSERT_EQ(result, 0) << c.name;
    for (int i = 1; i <= 31; ++i) {
      const auto& info = pl.Instruments[i];
      if (info.Segment == 0) continue;
      EXPECT_LE(info.End, ModulePlayer::MaxSampleBytes) << c.name << " " << i;
      EXPECT_LE(info.LoopEnd, ModulePlayer::MaxSampleBytes) << c.name << " " << i;
      // Both ends lie inside the sample's block (its DOS block, paragraphs from the
      // control block's size word).
      const std::uint32_t block =
          16u * rig.machine->mem().Read16(static_cast<std::uint16_t>(info.Segment - 1), 3);
      EXPECT_LE(std::max(info.End, info.LoopEnd), block) << c.name << " " << i;
      if (info.LoopStart) {
        EXPECT_LT(info.LoopStart, info.LoopEnd) << c.name << " " << i;
      }
    }

    auto& mem = rig.machine->mem();
    // Mixing takes the processor's time; with every interrupt line masked, the BIOS
    // clock does not tick meanwhile and only the mixer writes memory.
    rig.machine->Out(0x21, 0xFF);
    const std::vector<std::uint8_t> before(mem.Ram(), mem.Ram() + 0xA0000);
    for (int chunk = 0; chunk < 50; ++chunk) {
      rig.Mix(2000);
      for (int ch = 1; ch <= 4; ++ch) {
        const auto& s = rig.Channel(ch);
        if (s.Segment == 0) continue;
        const auto& info = pl.Instruments[s.Instrument];
        // A channel only ever reads below its End, which stays within the instrument.
        ASSERT_EQ(s.Segment, info.Segment) << c.name;
        ASSERT_TRUE(s.End == info.End || s.End == info.LoopEnd) << c.name;
        ASSERT_EQ(s.LoopStart, info.LoopStart) << c.name;
      }
    }
    const std::uint32_t out = pl.BufferPageSegment[0] * 16u + pl.BufferOffset[0];
    for (std::uint32_t a = 0; a < before.size(); ++a) {
      if (a >= out && a < out + pl.MixLength) continue;
      ASSERT_EQ(mem.Ram()[a], before[a]) << c.name << " at " << std::hex << a;
    }
  }
}

TEST(Robustness, ModuleBasePastTheEndLoadsSilence) {
  PlayerRig rig;
  rig.WriteFile("SONG.MOD", Base().Bytes());
  rig.program->probe.DspPort = 0x220;
  rig.program->player.ModuleBase = 1u << 20;
  ASSERT_EQ(rig.program->player.LoadModule("SONG.MOD", 22050), 0);
  for (auto b : rig.Mix(3000)) ASSERT_EQ(b, 128);
}

}  // namespace
}  // namespace qor::testing
