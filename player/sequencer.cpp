// The pattern sequencer: one Tick per SamplesPerTick output samples (50 a second). Every
// Speed ticks a row is read and the row part of each command is carried out; on the
// ticks between, the continuous effects act.
//
// Song positions run 1..128. The song length is not consulted, so playback runs on
// through the order entries behind the song; a song that runs past position 128, or a
// position jump to 128 or beyond, starts again at position 1. Break rows past the
// pattern's 64 rows enter the next pattern at row 0.
#include <algorithm>

#include "control/program.h"
#include "player/module_player.h"
#include "player/tables.h"

namespace qor {

namespace {

constexpr std::uint16_t kPatternRowBytes = 16;

// First of `count` entries of the period table row `finetune`, from the lowest note up,
// that is not greater than `period`; -1 when there is none.
int FindPeriod(std::uint8_t finetune, int count, std::uint16_t period) {
  const int row = finetune * PeriodRowLength;
  for (int i = 0; i < count; ++i) {
    if (PeriodTable[row + i] <= period) return row + i;
  }
  return -1;
}

}  // namespace

void ModulePlayer::EnterPosition() {
  const u8 pattern = OrderTable[SongPosition];
  PatternPos = PatternTable[pattern + 1].Plus(static_cast<u16>(CurrentRow * kPatternRowBytes));
}

void ModulePlayer::Tick() {
  using platform::Work;
  auto& m = p_.m;
  TickCounter = static_cast<u8>(TickCounter - 1);
  if (TickCounter != 0) {
    for (auto& ch : Channels) TickEffects(ch);
    m.ChargeClocks(m.ClocksOf(Work::kSequencerTick) + m.ClocksOf(Work::kTickEffect, 4) +
                   m.ClocksOf(Work::kPitchDivide, TakePitchDivides()));
    return;
  }
  TickCounter = Speed;
  for (auto& ch : Channels) ProcessNote(ch);
  m.ChargeClocks(m.ClocksOf(Work::kSequencerRow) + m.ClocksOf(Work::kRowNote, 4) +
                 m.ClocksOf(Work::kPitchDivide, TakePitchDivides()));
  if (PendingBreak != NoBreak) {
    ++SongPosition;
    CurrentRow = PendingBreak;
    PendingBreak = NoBreak;
  } else if (CurrentRow < 63) {
    ++CurrentRow;
    return;  // the read pointer is already on the next row
  } else {
    ++SongPosition;
    CurrentRow = 0;
  }
  if (SongPosition > 128) SongPosition = 1;
  EnterPosition();
}

void ModulePlayer::ProcessNote(ChannelState& ch) {
  auto& mem = p_.m.mem();
  const u8 b0 = mem.Read8(PatternPos);
  const u8 b1 = mem.Read8(PatternPos.Plus(1));
  const u8 b2 = mem.Read8(PatternPos.Plus(2));
  const u8 b3 = mem.Read8(PatternPos.Plus(3));
  PatternPos = PatternPos.Plus(4);
  const auto period = static_cast<u16>(((b0 & 0x0F) << 8) | b1);
  const auto instrument = static_cast<u8>((b0 & 0x10) + (b2 >> 4));
  const u8 command = b2 & 0x0F;

  if (period != 0 && command == 3) {
    // Tone portamento: the note is only the new target.
    ch.Period = period;
    if (instrument != 0) ch.Volume = ch.DefaultVolume;
  } else if (period != 0) {
    ch.Period = ch.ActualPeriod = period;
    SetStep(ch, period);
    bool start = true;
    if (instrument != 0) {
      const InstrumentInfo& info = Instruments[instrument];
      ch.Instrument = instrument;
      ch.Volume = ch.DefaultVolume = info.Volume;
      ch.Finetune = info.Finetune;
    } else if (ch.Instrument == 0) {
      start = false;  // nothing to play yet: only the step changes
    }
    if (start) {
      ApplyFinetune(ch);
      const InstrumentInfo& info = Instruments[ch.Instrument];
      ch.LoopStart = info.LoopStart;
      ch.End = info.End;
      ch.LoopEnd = info.LoopEnd;
      ch.Segment = ch.SegmentCopy = info.Segment;
      ch.Start = info.Start;
      ch.Position = info.Start;
    }
  } else {
    if ((ch.Command == 4 || ch.Command == 6) && ch.ActualPeriod != 0) {
      ch.Period = ch.ActualPeriod;  // the pitch returns from the vibrato
      SetStep(ch, ch.Period);
    }
    // A bare instrument number resets the volume of the instrument already playing.
    if ((b0 & 0xF0) + (b2 >> 4) != 0) ch.Volume = ch.DefaultVolume;
  }

  ch.Command = command;
  ch.Parameter = b3;
  switch (command) {
    case 0x0:
      if (b3 != 0) {
        ch.Counter = 0;
        const int at = FindPeriod(ch.Finetune, PeriodRowLength, ch.Period);
        if (at >= 0) {
          ch.Period = PeriodTable[at];
        } else {
          ch.Parameter = 0;
        }
      }
      break;
    case 0x3:
      if (b3 != 0) ch.PortamentoSpeed = b3;
      break;
    case 0x9:
      ch.Position = static_cast<u16>(ch.Position + b3 * 256);
      break;
    case 0xC:
      ch.Volume = std::min<u8>(b3, 64);
      break;
    case 0xE:
      switch (b3 >> 4) {
        case 0x9:
          ch.Counter = 0;
          break;
        case 0xA:
          ch.Volume = static_cast<u8>(std::min(ch.Volume + (b3 & 0x0F), 64));
          break;
        case 0xB:
          ch.Volume = static_cast<u8>(std::max(ch.Volume - (b3 & 0x0F), 0));
          break;
        default:
          break;
      }
      break;
    case 0xF:
      if (b3 <= 31) Speed = TickCounter = b3;  // already counts for this row
      break;
    case 0xD:
      PendingBreak = b3 < 64 ? b3 : 0;
      break;
    case 0xB:
      SongPosition = b3;
      PendingBreak = 0;
      break;
    default:
      break;
  }
}

void ModulePlayer::TickEffects(ChannelState& ch) {
  const u8 param = ch.Parameter;
  switch (ch.Command) {
    case 0x0: {
      if (param == 0) break;
      u16 p = ch.Period;
      if (ch.Counter != 0) {
        const int k = ch.Counter == 1 ? param >> 4 : param & 0x0F;
        const int at = FindPeriod(ch.Finetune, 32, ch.Period);
        if (at < 0) break;
        // Inside the table the look-up reads on into the next row; past its end there
        // is no period, and the pitch stays as it is.
        const int up = at + k;
        p = up < static_cast<int>(PeriodTable.size()) ? PeriodTable[up] : 0;
      }
      if (p != 0) SetStep(ch, p);
      ch.Counter = static_cast<u8>((ch.Counter + 1) % 3);
      break;
    }
    case 0x1:
      ch.Period = ch.ActualPeriod = static_cast<u16>(std::max(ch.Period - param, 113));
      SetStep(ch, ch.ActualPeriod);
      break;
    case 0x2:
      ch.Period = ch.ActualPeriod = static_cast<u16>(std::min(ch.Period + param, 856));
      SetStep(ch, ch.ActualPeriod);
      break;
    case 0x3:
      TonePortamento(ch, param);
      break;
    case 0x4:
      Vibrato(ch, param);
      break;
    case 0x5:
      VolumeSlide(ch, param);
      TonePortamento(ch, 0);
      break;
    case 0x6:
      VolumeSlide(ch, param);
      Vibrato(ch, 0);
      break;
    case 0xA:
      VolumeSlide(ch, param);
      break;
    case 0xE:
      if ((param >> 4) == 0x9) {
        ch.Counter = static_cast<u8>(ch.Counter + 1);
        if (ch.Counter >= (param & 0x0F)) {
          ch.Position = ch.Start;  // a sample that has run out stays silent
          ch.Counter = 0;
        }
      }
      break;
    default:
      break;  // 7, 8 and the other 0xE sub-commands are not played
  }
}

}  // namespace qor
