// Module loading: derived rate values, results, both layouts, instrument records and
// their loop rules, pattern blocks, break clean-up, output buffers and the memory failure.
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/dos.h"
#include "testkit/text_screen.h"
#include "tests/player/player_rig.h"

namespace qor::testing {
namespace {

ModuleWriter OneSample() {
  ModuleWriter w;
  w.samples[0] = ModuleWriter::Constant(100, 10);
  return w;
}

TEST(Loader, RateValues) {
  struct Case {
    std::uint16_t rate;
    std::uint16_t per_tick;
    std::uint32_t numerator;  // 0: not checked
    std::uint8_t mono_tc, stereo_tc;
  };
  const Case cases[] = {
      {22050, 441, 42058, 0xD3, 0xE9}, {8000, 160, 115045, 0x83, 0xC1}, {5000, 100, 0, 0x38, 0x9C},
      {10000, 200, 0, 0x9C, 0xCE},     {11000, 220, 0, 0xA5, 0xD2},     {16000, 320, 0, 0xC1, 0xE0},
      {22000, 440, 0, 0xD3, 0xE9},
  };
  for (const Case& c : cases) {
    for (bool stereo : {false, true}) {
      PlayerRig rig;
      ASSERT_EQ(rig.Load(OneSample(), c.rate, stereo), 0);
      auto& pl = rig.program->player;
      EXPECT_EQ(pl.SamplesPerTick, c.per_tick) << c.rate;
      if (c.numerator) {
        EXPECT_EQ(pl.StepNumerator, c.numerator) << c.rate;
      }
      EXPECT_EQ(pl.TimeConstant, stereo ? c.stereo_tc : c.mono_tc) << c.rate << " " << stereo;
      EXPECT_TRUE(pl.MixerHook == (stereo ? &ModulePlayer::MixStereo : &ModulePlayer::MixMono));
    }
  }
}

TEST(Loader, ResultsAndPort) {
  {  // a known base port becomes the write port without a probe
    PlayerRig rig;
    EXPECT_EQ(rig.Load(OneSample()), 0);
    EXPECT_EQ(rig.program->probe.DspPort, 0x22C);
    EXPECT_EQ(rig.program->player.ModuleLoaded, 1);
  }
  {  // no file
    PlayerRig rig;
    rig.program->probe.DspPort = 0x220;
    EXPECT_EQ(rig.program->player.LoadModule("NOSUCH.MOD", 22050), 1);
    EXPECT_EQ(rig.program->player.ModuleLoaded, 0);
  }
  {  // no port yet: the probe finds the card (a Sound Blaster Pro at 0x220)
    PlayerRig rig;
    rig.WriteFile("SONG.MOD", OneSample().Bytes());
    rig.program->probe.DspPort = 0;
    EXPECT_EQ(rig.program->player.LoadModule("SONG.MOD", 22050), 0);
    EXPECT_EQ(rig.program->probe.DspPort, 0x22C);
    EXPECT_EQ(rig.program->probe.StereoFlag, 1);
    EXPECT_TRUE(rig.program->player.MixerHook == &ModulePlayer::MixStereo);
  }
  {  // no port and no card to probe
    platform::MachineConfig config;
    config.blaster.model = platform::BlasterModel::kNone;
    PlayerRig rig(config);
    rig.WriteFile("SONG.MOD", OneSample().Bytes());
    rig.program->probe.DspPort = 0;
    EXPECT_EQ(rig.program->player.LoadModule("SONG.MOD", 22050), 3);
  }
  {  // a module larger than conventional memory; the header buffer goes back to the heap
    PlayerRig rig;
    rig.WriteFile("BIG.MOD", std::vector<std::uint8_t>(700 * 1024, 0));
    rig.program->probe.DspPort = 0x220;
    auto& dos = rig.machine->dos();
    const auto heap = dos.HeapAllocate(4096);
    dos.HeapRelease(heap, 4096);
    EXPECT_EQ(rig.program->player.LoadModule("BIG.MOD", 22050), 2);
    EXPECT_EQ(dos.HeapAllocate(4096), heap);
  }
}

TEST(Loader, ModuleBaseOffsetsEveryRead) {
  PlayerRig rig;
  ModuleWriter w = OneSample();
  w.samples[0].data.assign(200, 0);
  w.samples[0].data[0] = 0x5A;
  auto bytes = w.Bytes();
  bytes.insert(bytes.begin(), 777, 0xEE);
  rig.WriteFile("HOST.EXE", bytes);
  rig.program->probe.DspPort = 0x220;
  rig.program->player.ModuleBase = 777;
  ASSERT_EQ(rig.program->player.LoadModule("HOST.EXE", 22050), 0);
  const auto& info = rig.program->player.Instruments[1];
  EXPECT_EQ(info.End, 200);
  EXPECT_EQ(rig.machine->mem().Read8(info.Segment, 0), 0x5A);
}

// Each instrument's record from its header: (words, repeat start, repeat length) gives
// end, loop start and loop end in bytes. A loop that still reaches past the sample after
// the halving keeps its length; its block reaches as far, silent past the sample. One
// that starts past the sample is all silence, held as one silent byte behind it.
TEST(Loader, InstrumentLoops) {
  struct Case {
    std::uint16_t words, repeat_start, repeat_length;
    std::uint16_t end, loop_start, loop_end;
  };
  const Case cases[] = {
      {120, 100, 50, 240, 100, 200},   // past the end: half the start, same length
      {120, 0, 1, 240, 0, 240},        // loop end 2 < 10: plays once
      {120, 0, 40, 240, 1, 80},        // a loop from byte 0 starts at byte 1
      {120, 10, 20, 240, 20, 60},      // an ordinary loop
      {120, 0, 200, 240, 1, 400},      // longer than the sample even after halving: kept
      {20, 0, 24, 40, 1, 48},          // a 24-word loop on 20 words plays 47 bytes, not 39
      {20, 8, 20, 40, 8, 48},          // halved to start at byte 8, ends past the sample
      {120, 500, 2, 240, 240, 241},    // starts past the end after halving: a silent loop,
      {120, 65535, 2, 240, 240, 241},  // held as the silent byte behind the sample
      {120, 500, 0, 240, 240, 241},    // the same for an empty loop
      {120, 20, 0, 240, 40, 40},       // an empty loop inside the sample holds its byte
  };
  ModuleWriter w;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    w.samples[i] = ModuleWriter::Constant(c.words, 1);
    w.samples[i].repeat_start = c.repeat_start;
    w.samples[i].repeat_length = c.repeat_length;
  }
  w.samples[0].volume = 70;
  w.samples[0].finetune = 0xF3;
  PlayerRig rig;
  ASSERT_EQ(rig.Load(w), 0);
  const auto& ins = rig.program->player.Instruments;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(ins[i + 1].End, c.end) << i;
    EXPECT_EQ(ins[i + 1].LoopStart, c.loop_start) << i;
    EXPECT_EQ(ins[i + 1].LoopEnd, c.loop_end) << i;
    EXPECT_EQ(ins[i + 1].Start, 0) << i;
    ASSERT_NE(ins[i + 1].Segment, 0) << i;
    // The sample's own bytes, then silence up to the loop's end: the next sample's data,
    // which follows in the file, is not read into the block.
    for (std::uint16_t k = 0; k < std::max(c.end, c.loop_end); ++k)
      ASSERT_EQ(rig.machine->mem().Read8(ins[i + 1].Segment, k), k < c.end ? 1 : 0)
          << i << " " << k;
  }
  EXPECT_EQ(ins[1].Volume, 64);
  EXPECT_EQ(ins[1].Finetune, 3);
}

TEST(Loader, EmptyInstrumentDoesNotMoveTheData) {
  ModuleWriter w;
  w.samples[0] = ModuleWriter::Constant(10, 11);
  w.samples[1] = ModuleWriter::Constant(2, 22, 40);
  w.samples[2] = ModuleWriter::Constant(10, 33);
  PlayerRig rig;
  ASSERT_EQ(rig.Load(w), 0);
  const auto& pl = rig.program->player;
  EXPECT_EQ(pl.Instruments[2].Segment, 0);
  EXPECT_EQ(pl.Instruments[2].Volume, 0);
  EXPECT_TRUE(pl.SampleBlocks[2].IsNil());
  EXPECT_EQ(rig.machine->mem().Read8(pl.Instruments[3].Segment, 0), 33);
  EXPECT_EQ(rig.machine->mem().Read8(pl.Instruments[1].Segment, 19), 11);
}

TEST(Loader, LongSampleIsCutAndTheNextStillFound) {
  ModuleWriter w;
  w.samples[0] = ModuleWriter::Constant(40000, 5);  // 80000 bytes
  w.samples[1] = ModuleWriter::Constant(8, 77);
  PlayerRig rig;
  ASSERT_EQ(rig.Load(w), 0);
  const auto& pl = rig.program->player;
  EXPECT_EQ(pl.Instruments[1].End, ModulePlayer::MaxSampleBytes);
  EXPECT_EQ(pl.Instruments[1].LoopStart, 0);
  EXPECT_EQ(rig.machine->mem().Read8(pl.Instruments[2].Segment, 0), 77);
}

// A sample longer than the player can address is cut at MaxSampleBytes, and its loop with
// it where the sample is cut; the halving rule, which is for loops reaching past the
// sample itself, leaves such a loop's start where it was.
TEST(Loader, ACutSampleCutsItsLoopWithIt) {
  struct Case {
    std::uint16_t words, repeat_start, repeat_length;
    std::uint16_t loop_start, loop_end;  // 0, End: no loop
  };
  constexpr std::uint16_t kCut = ModulePlayer::MaxSampleBytes;
  const Case cases[] = {
      {32767, 1000, 31767, 2000, kCut},  // 65534 bytes, looping from word 1000 to its end
      {40000, 0, 40000, 1, kCut},        // the whole sample
      {40000, 100, 1000, 200, 2200},     // a loop inside the part kept stays as it is
      {40000, 33000, 100, 0, kCut},      // a loop in the part cut away: none
  };
  for (const Case& c : cases) {
    ModuleWriter w;
    w.samples[0] = ModuleWriter::Constant(c.words, 5);
    w.samples[0].repeat_start = c.repeat_start;
    w.samples[0].repeat_length = c.repeat_length;
    PlayerRig rig;
    ASSERT_EQ(rig.Load(w), 0);
    const auto& info = rig.program->player.Instruments[1];
    EXPECT_EQ(info.End, kCut) << c.repeat_start;
    EXPECT_EQ(info.LoopStart, c.loop_start) << c.repeat_start;
    EXPECT_EQ(info.LoopEnd, c.loop_end) << c.repeat_start;
  }
}

TEST(Loader, Layouts) {
  struct Case {
    const char* signature;
    int instruments;
  };
  for (const Case& c : {Case{"M.K.", 31}, Case{"FLT4", 31}, Case{"M!K!", 15}, Case{"4CHN", 15}}) {
    ModuleWriter w;
    w.signature = c.signature;
    w.samples[14] = ModuleWriter::Constant(6, 15);
    w.samples[15] = ModuleWriter::Constant(6, 16);  // written only in the long layout
    w.orders[0] = 1;
    w.Set(1, 0, 2, Note{428, 15, 0xC, 0x20});
    PlayerRig rig;
    ASSERT_EQ(rig.Load(w), 0) << c.signature;
    auto& pl = rig.program->player;
    auto& mem = rig.machine->mem();
    EXPECT_EQ(pl.InstrumentCount, c.instruments) << c.signature;
    EXPECT_EQ(mem.Read8(pl.Instruments[15].Segment, 0), 15) << c.signature;
    EXPECT_EQ(pl.Instruments[16].Segment != 0, c.instruments == 31) << c.signature;
    // Pattern 1 holds the note in channel 2 of row 0.
    EXPECT_EQ(mem.Read8(pl.PatternTable[2].Plus(7)), 0x20) << c.signature;
    EXPECT_EQ(pl.PatternPos, pl.PatternTable[2]) << c.signature;
  }
}

TEST(Loader, PatternsInPairsAndBreakCleanUp) {
  ModuleWriter w;
  w.orders[0] = 3;
  w.orders[100] = 7;  // entries behind the song count as well
  for (int p = 0; p < 8; ++p) {
    for (int row = 0; row < 64; ++row)
      w.Set(p, row, 1, Note{428, 1, 0, static_cast<std::uint8_t>(p)});
  }
  w.Set(2, 15, 3, Note{0, 0, 0xD, 0});
  w.Set(2, 40, 2, Note{0, 0, 0xD, 0});
  PlayerRig rig;
  ASSERT_EQ(rig.Load(w), 0);
  auto& pl = rig.program->player;
  auto& mem = rig.machine->mem();
  EXPECT_EQ(pl.PatternCount, 8);
  for (int p = 1; p <= 8; ++p) {
    if (p % 2 == 0) {
      EXPECT_EQ(pl.PatternTable[p], pl.PatternTable[p - 1].Plus(1024)) << p;
    } else {
      EXPECT_EQ(pl.PatternTable[p].off, 0) << p;
    }
    EXPECT_EQ(mem.Read8(pl.PatternTable[p].Plus(3)), p - 1) << p;
  }
  EXPECT_TRUE(pl.PatternTable[9].IsNil());
  const auto pattern2 = pl.PatternTable[3];
  EXPECT_EQ(mem.Read8(pattern2.Plus(15 * 16 + 2 * 4 + 2)), 0x0D);  // the break row stays
  EXPECT_EQ(mem.Read8(pattern2.Plus(15 * 16 + 1)), 428 & 0xFF);
  for (int at = 16 * 16; at < 1024; ++at) {
    ASSERT_EQ(mem.Read8(pattern2.Plus(static_cast<std::uint16_t>(at))), 0) << at;
  }
  EXPECT_EQ(mem.Read8(pl.PatternTable[4].Plus(63 * 16 + 1)), 428 & 0xFF);  // no break
}

// Wherever free memory begins, neither buffer's mixed part crosses a 64 KB page, and the
// mixer's and the controller's addresses name the same byte inside the buffer's block.
TEST(Loader, OutputBuffersStayInOnePage) {
  for (std::uint16_t taken :
       std::initializer_list<std::uint16_t>{0, 1, 100, 700, 1500, 2222, 3000, 4095}) {
    for (bool stereo : {false, true}) {
      PlayerRig rig;
      if (taken) {
        ASSERT_EQ(rig.machine->dos().Allocate(taken).error, 0);
      }
      ASSERT_EQ(rig.Load(OneSample(), 22050, stereo), 0);
      const auto& pl = rig.program->player;
      EXPECT_EQ(pl.MixLength % 2, 0);
      EXPECT_LE(pl.MixLength, 14000);
      for (int b = 0; b < 2; ++b) {
        const std::uint32_t linear = pl.BufferPageSegment[b] * 16u + pl.BufferOffset[b];
        EXPECT_EQ(pl.BufferPageSegment[b] & 0x0FFF, 0);
        EXPECT_EQ(linear >> 16, pl.BufferDmaPage[b]);
        EXPECT_EQ(linear, pl.BufferBlock[b] * 16u + 16) << taken;
        EXPECT_LE(pl.BufferOffset[b] + pl.MixLength, 0xFFF0) << taken;
      }
      EXPECT_NE(pl.BufferBlock[0], pl.BufferBlock[1]);
      EXPECT_EQ(pl.OutSegment, pl.BufferPageSegment[0]);
      EXPECT_EQ(pl.OutPos, pl.BufferOffset[0]);
      EXPECT_EQ(pl.OutEnd, pl.OutPos + pl.MixLength);
      EXPECT_EQ(pl.BufferFull, 0);
      EXPECT_EQ(rig.program->output.DmaPage, pl.BufferDmaPage[0]);
      EXPECT_EQ(rig.program->output.DmaAddress, pl.BufferOffset[0]);
    }
  }
}

TEST(Loader, UnloadGivesEveryBlockBack) {
  PlayerRig rig;
  auto& dos = rig.machine->dos();
  const auto before = dos.Allocate(0xFFFF).largest;
  ModuleWriter w = OneSample();
  w.samples[5] = ModuleWriter::Constant(3000, 1);
  w.orders[0] = 4;
  ASSERT_EQ(rig.Load(w), 0);
  EXPECT_LT(dos.Allocate(0xFFFF).largest, before);
  rig.program->player.UnloadModule();
  EXPECT_EQ(rig.program->player.ModuleLoaded, 0);
  EXPECT_EQ(dos.Allocate(0xFFFF).largest, before);
  rig.program->player.UnloadModule();  // a second unload does nothing
  EXPECT_EQ(dos.Allocate(0xFFFF).largest, before);
}

TEST(Loader, OutOfMemoryWhileReadingEndsWithCodeOne) {
  // Headers announcing more sample data than conventional memory holds; the file itself
  // is small, so the size check passes and the allocator runs out.
  ModuleWriter w;
  for (auto& s : w.samples) s = ModuleWriter::Constant(30000, 1);
  for (auto& s : w.samples) s.data.resize(4);
  PlayerRig rig;
  auto& dos = rig.machine->dos();
  const auto before = dos.Allocate(0xFFFF).largest;
  int code = -1;
  try {
    rig.Load(w);
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(rig.machine->bios().VideoMode(), 3);
  bool found = false;
  for (int row = 0; row < 25 && !found; ++row) {
    found = testkit::TextRow(*rig.machine, row)
                .starts_with("An error occured: not enough memory to load the module.");
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(dos.Allocate(0xFFFF).largest, before);  // the blocks read so far were released
}

}  // namespace
}  // namespace qor::testing
