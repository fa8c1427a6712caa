// The sequencer: rows, speed, breaks and jumps, note and instrument rules, and the
// effects tick by tick.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/tables.h"
#include "tests/player/player_rig.h"

namespace qor::testing {
namespace {

// Instruments used throughout: 1 (volume 50), 3 (finetune 1), 4 (volume 40), 6 (volume
// 20), 15 (finetune 15); every one long and looping.
ModuleWriter Song() {
  ModuleWriter w;
  auto inst = [&](int i, std::uint8_t volume, std::uint8_t finetune) {
    w.samples[i - 1] = ModuleWriter::Constant(1000, 10, volume);
    w.samples[i - 1].finetune = finetune;
    w.samples[i - 1].repeat_length = 1000;
  };
  inst(1, 50, 0);
  inst(3, 50, 1);
  inst(4, 40, 0);
  inst(6, 20, 0);
  inst(15, 64, 15);
  for (int k = 0; k < 8; ++k) w.orders[k] = static_cast<std::uint8_t>(k);
  w.Set(7, 0, 1, Note{});  // eight patterns
  return w;
}

class SongRig : public PlayerRig {
 public:
  explicit SongRig(const ModuleWriter& w) { EXPECT_EQ(Load(w), 0); }
  // Steps heard on channel 1: the row tick's and those of the following ticks.
  std::vector<std::uint16_t> RowSteps(int ticks) {
    RunToRow();
    std::vector<std::uint16_t> out{Step(1)};
    for (int t = 1; t < ticks; ++t) {
      program->player.Tick();
      out.push_back(Step(1));
    }
    return out;
  }
  std::vector<std::uint16_t> Steps(std::initializer_list<std::uint16_t> periods) {
    std::vector<std::uint16_t> out;
    for (auto p : periods) out.push_back(StepFor(p));
    return out;
  }
};

TEST(Sequencer, FirstRowOnTheSixthTick) {
  ModuleWriter w = Song();
  w.Set(0, 0, 1, Note{428, 1});
  SongRig rig(w);
  auto& pl = rig.program->player;
  for (int t = 0; t < 5; ++t) pl.Tick();
  EXPECT_EQ(rig.Channel(1).Segment, 0);
  pl.Tick();
  EXPECT_NE(rig.Channel(1).Segment, 0);
  EXPECT_EQ(rig.Channel(1).Volume, 50);
  EXPECT_EQ(rig.Step(1), rig.StepFor(428));
  EXPECT_EQ(pl.CurrentRow, 1);
}

TEST(Sequencer, Arpeggio) {
  {
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{428, 1, 0x0, 0x37});
    SongRig rig(w);
    EXPECT_EQ(rig.RowSteps(6), rig.Steps({428, 428, 360, 285, 428, 360}));
  }
  {  // finetune 15, note 143 -> 144: "+15" lies past the table's end and leaves the pitch
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{143, 15, 0x0, 0xF3});
    SongRig rig(w);
    EXPECT_EQ(rig.RowSteps(4), rig.Steps({144, 144, 144, 121}));
  }
}

TEST(Sequencer, Retrigger) {
  struct Case {
    std::uint8_t parameter;
    std::vector<int> restarts;  // ticks after the row tick, at speed 6
  };
  const Case cases[] = {
      {0x93, {3}}, {0x92, {2, 4}}, {0x90, {1, 2, 3, 4, 5}}, {0x91, {1, 2, 3, 4, 5}}};
  for (const Case& c : cases) {
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{428, 1, 0xE, c.parameter});
    SongRig rig(w);
    rig.RunToRow();
    std::vector<int> restarts;
    for (int t = 1; t <= 5; ++t) {
      rig.Channel(1).Position = 999;
      rig.program->player.Tick();
      if (rig.Channel(1).Position == rig.Channel(1).Start) restarts.push_back(t);
    }
    EXPECT_EQ(restarts, c.restarts) << std::hex << int{c.parameter};
  }
  {  // a one-shot sample that has run out stays silent: only the position is reset
    ModuleWriter w = Song();
    w.samples[1] = ModuleWriter::Constant(20, 50);
    w.Set(0, 0, 1, Note{113, 2, 0xE, 0x91});
    SongRig rig(w);
    rig.RunToRow();
    rig.Mix(100);
    ASSERT_EQ(rig.Channel(1).Segment, 0);
    rig.Channel(1).Position = 999;
    rig.program->player.Tick();
    EXPECT_EQ(rig.Channel(1).Position, 0);
    EXPECT_EQ(rig.Channel(1).Segment, 0);
  }
  {  // a loop that the halving rule starts past its sample (at byte 500 of 40) plays the
     // block's silence, so the retrigger on the third tick brings the sample back
    ModuleWriter w = Song();
    w.samples[1] = ModuleWriter::Constant(20, 50);
    w.samples[1].repeat_start = 500;
    w.samples[1].repeat_length = 2;
    w.Set(0, 0, 1, Note{113, 2, 0xE, 0x93});
    SongRig rig(w);
    rig.RunToRow();
    constexpr std::uint8_t kHeard = 128 + (50 * 64 >> 8);
    const auto first = rig.Mix(100);  // the first tick, then the sample runs out
    EXPECT_EQ(first.front(), kHeard);
    EXPECT_EQ(first.back(), 128);
    ASSERT_NE(rig.Channel(1).Segment, 0) << "the channel plays on";
    const auto per_tick = rig.program->player.SamplesPerTick;
    const auto before = rig.Mix(per_tick);  // up to and with the second tick
    EXPECT_EQ(std::count(before.begin(), before.end(), 128), per_tick);
    const auto after = rig.Mix(per_tick);  // the third tick restarts the sample
    EXPECT_GT(std::count(after.begin(), after.end(), kHeard), 20);
  }
}

TEST(Sequencer, SetSpeed) {
  {  // F00: the counter wraps, so every row lasts 256 ticks
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{0, 0, 0xF, 0x00});
    SongRig rig(w);
    auto& pl = rig.program->player;
    rig.RunToRow();
    EXPECT_EQ(pl.CurrentRow, 1);
    for (int t = 0; t < 255; ++t) pl.Tick();
    EXPECT_EQ(pl.CurrentRow, 1);
    pl.Tick();
    EXPECT_EQ(pl.CurrentRow, 2);
  }
  for (std::uint8_t param :
       std::initializer_list<std::uint8_t>{0x03, 0x1F, 0x20, 0xFF}) {  // from 0x20 up: ignored
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{0, 0, 0xF, param});
    SongRig rig(w);
    rig.RunToRow();
    EXPECT_EQ(rig.program->player.Speed, param <= 31 ? param : 6) << int{param};
    EXPECT_EQ(rig.program->player.TickCounter, rig.program->player.Speed);
  }
}

TEST(Sequencer, BreaksAndJumps) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, Note>> row0;  // channel, note
    std::uint16_t position;
    std::uint8_t row;
  };
  const Case cases[] = {
      {"plain row", {}, 1, 1},
      {"D00", {{1, Note{0, 0, 0xD, 0x00}}}, 2, 0},
      {"D10 is row 16", {{2, Note{0, 0, 0xD, 0x10}}}, 2, 16},
      {"B05 then D10", {{1, Note{0, 0, 0xB, 5}}, {3, Note{0, 0, 0xD, 0x10}}}, 6, 16},
      {"D10 then B05", {{1, Note{0, 0, 0xD, 0x10}}, {3, Note{0, 0, 0xB, 5}}}, 6, 0},
      {"B00", {{4, Note{0, 0, 0xB, 0}}}, 1, 0},
      {"B7F is the last position", {{1, Note{0, 0, 0xB, 0x7F}}}, 128, 0},
      {"B80 leaves the table: song start", {{1, Note{0, 0, 0xB, 0x80}}}, 1, 0},
      {"D40 past the rows: row 0", {{1, Note{0, 0, 0xD, 0x40}}}, 2, 0},
  };
  for (const Case& c : cases) {
    ModuleWriter w = Song();
    for (auto& [ch, n] : c.row0) w.Set(0, 0, ch, n);
    SongRig rig(w);
    rig.RunToRow();
    auto& pl = rig.program->player;
    EXPECT_EQ(pl.SongPosition, c.position) << c.name;
    EXPECT_EQ(pl.CurrentRow, c.row) << c.name;
    const auto pattern = pl.PatternTable[pl.OrderTable[pl.SongPosition] + 1];
    EXPECT_EQ(pl.PatternPos, pattern.Plus(static_cast<std::uint16_t>(16 * c.row))) << c.name;
  }
}

TEST(Sequencer, SongRunsOnPastItsEnd) {
  ModuleWriter w = Song();
  w.Set(1, 63, 1, Note{0, 0, 0xB, 0x7F});  // pattern 1's last row jumps to position 128
  SongRig rig(w);
  auto& pl = rig.program->player;
  for (int r = 0; r < 64; ++r) rig.RunToRow();
  EXPECT_EQ(pl.SongPosition, 2);  // the pattern's end moves on
  for (int r = 0; r < 64; ++r) rig.RunToRow();
  EXPECT_EQ(pl.SongPosition, 128);
  for (int r = 0; r < 64; ++r) rig.RunToRow();
  EXPECT_EQ(pl.SongPosition, 1);  // past position 128: the song starts again
  EXPECT_EQ(pl.CurrentRow, 0);
}

TEST(Sequencer, NoteAndInstrumentRules) {
  {  // a bare instrument number: the playing instrument's volume comes back
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{428, 4, 0xC, 16});
    w.Set(0, 1, 1, Note{0, 6});
    SongRig rig(w);
    rig.RunToRow();
    EXPECT_EQ(rig.Channel(1).Volume, 16);
    const auto segment = rig.Channel(1).Segment;
    rig.RunToRow();
    EXPECT_EQ(rig.Channel(1).Volume, 40);
    EXPECT_EQ(rig.Channel(1).Instrument, 4);
    EXPECT_EQ(rig.Channel(1).Segment, segment);
  }
  {  // a note without instrument restarts the channel's instrument at its current volume
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{428, 3, 0xC, 32});
    w.Set(0, 1, 1, Note{428, 0});
    SongRig rig(w);
    rig.RunToRow();
    rig.Channel(1).Position = 777;
    rig.RunToRow();
    EXPECT_EQ(rig.Channel(1).Position, 0);
    EXPECT_EQ(rig.Channel(1).Volume, 32);
    EXPECT_EQ(rig.Channel(1).Period, 425);  // instrument 3's finetune 1
    EXPECT_EQ(rig.Step(1), rig.StepFor(425));
  }
  {  // a note on a channel that never had an instrument changes only the step
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{428, 0});
    SongRig rig(w);
    rig.RunToRow();
    EXPECT_EQ(rig.Step(1), rig.StepFor(428));
    EXPECT_EQ(rig.Channel(1).Segment, 0);
    EXPECT_EQ(rig.Channel(1).Instrument, 0);
  }
  {  // an empty instrument plays silence
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{428, 2});
    SongRig rig(w);
    rig.RunToRow();
    EXPECT_EQ(rig.Channel(1).Segment, 0);
    for (auto b : rig.Mix(200)) ASSERT_EQ(b, 128);
  }
}

TEST(Sequencer, TonePortamentoWithNote) {
  ModuleWriter w = Song();
  w.Set(0, 0, 1, Note{428, 1, 0xC, 16});
  w.Set(0, 1, 1, Note{440, 1, 0x3, 5});
  w.Set(0, 2, 1, Note{0, 0, 0x3, 0});  // speed from memory
  SongRig rig(w);
  rig.RunToRow();
  rig.Channel(1).Position = 777;
  const auto steps = rig.RowSteps(4);
  EXPECT_EQ(rig.Channel(1).Position, 777);  // not restarted
  EXPECT_EQ(rig.Channel(1).Volume, 50);     // the instrument number resets the volume
  EXPECT_EQ(rig.Channel(1).Period, 440);
  EXPECT_EQ(steps, rig.Steps({428, 433, 438, 440}));
  rig.RunToRow();
  EXPECT_EQ(rig.Channel(1).ActualPeriod, 440);
}

TEST(Sequencer, Slides) {
  struct Case {
    std::uint16_t period;
    std::uint8_t instrument, command, parameter;
    std::uint16_t after;  // period after five ticks
  };
  const Case cases[] = {
      {120, 1, 0x1, 10, 113}, {120, 15, 0x1, 10, 113},  // finetune 15 puts 120 at 121
      {850, 1, 0x2, 10, 856}, {850, 3, 0x2, 0x20, 856},
      {428, 1, 0x1, 3, 413},  {428, 1, 0x2, 3, 443},
  };
  for (const Case& c : cases) {
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{c.period, c.instrument, c.command, c.parameter});
    SongRig rig(w);
    const auto steps = rig.RowSteps(6);
    EXPECT_EQ(rig.Channel(1).Period, c.after) << c.period << " " << int{c.command};
    EXPECT_EQ(rig.Channel(1).ActualPeriod, c.after);
    EXPECT_EQ(steps.back(), rig.StepFor(c.after));
  }
}

TEST(Sequencer, SampleOffsetWithoutNote) {
  ModuleWriter w = Song();
  w.Set(0, 0, 1, Note{428, 1});
  w.Set(0, 1, 1, Note{0, 0, 0x9, 2});
  SongRig rig(w);
  rig.RunToRow();
  rig.Channel(1).Position = 100;
  rig.RunToRow();
  EXPECT_EQ(rig.Channel(1).Position, 100 + 512);
}

TEST(Sequencer, VolumeCommands) {
  struct Case {
    std::uint8_t command, parameter;
    std::uint8_t row_volume, after;  // after the row tick, after five more ticks
  };
  const Case cases[] = {
      {0xA, 0x11, 50, 45},  // a down-slide wins
      {0xA, 0x40, 50, 64}, {0xA, 0x0F, 50, 0},  {0xC, 0x30, 48, 48}, {0xC, 0x50, 64, 64},
      {0xE, 0xA5, 55, 55}, {0xE, 0xAF, 64, 64}, {0xE, 0xB5, 45, 45}, {0xE, 0xBF, 35, 35},
      {0x6, 0x01, 50, 45}, {0x5, 0x02, 50, 48},  // the portamento half clears the parameter: one
                                                 // slide a row
  };
  for (const Case& c : cases) {
    ModuleWriter w = Song();
    w.Set(0, 0, 1, Note{428, 1, c.command, c.parameter});
    SongRig rig(w);
    rig.RunToRow();
    EXPECT_EQ(rig.Channel(1).Volume, c.row_volume)
        << std::hex << int{c.command} << int{c.parameter};
    for (int t = 0; t < 5; ++t) rig.program->player.Tick();
    EXPECT_EQ(rig.Channel(1).Volume, c.after) << std::hex << int{c.command} << int{c.parameter};
  }
}

TEST(Sequencer, VibratoReturnsToThePeriod) {
  ModuleWriter w = Song();
  w.Set(0, 0, 1, Note{428, 1, 0x4, 0x48});
  w.Set(0, 1, 1, Note{});
  SongRig rig(w);
  // Position advances by 4 * speed = 16 a tick: sine entries 0, 4, 8, 12, 16 at depth 8.
  EXPECT_EQ(rig.RowSteps(6), rig.Steps({428, 428, 434, 439, 442, 443}));
  EXPECT_EQ(rig.Channel(1).VibratoMemory, 0x48);
  rig.RunToRow();
  EXPECT_EQ(rig.Step(1), rig.StepFor(428));
}

}  // namespace
}  // namespace qor::testing
