// The per-channel routines the row and tick code share: finetune, tone portamento,
// vibrato and volume slides.
#include <algorithm>

#include "control/program.h"
#include "player/module_player.h"
#include "player/tables.h"

namespace qor {

void ModulePlayer::ApplyFinetune(ChannelState& ch) {
  if (ch.Finetune == 0) return;
  // The note's place in the untuned row gives its period in the instrument's row.
  for (int i = 0; i < PeriodRowLength; ++i) {
    if (PeriodTable[i] <= ch.Period) {
      ch.Period = ch.ActualPeriod = PeriodTable[ch.Finetune * PeriodRowLength + i];
      SetStep(ch, ch.ActualPeriod);
      return;
    }
  }
}

void ModulePlayer::TonePortamento(ChannelState& ch, u8 speed) {
  // Without a speed of its own the remembered one is taken and the row's parameter is
  // cleared; with 5xy that leaves the volume slide only the first tick of the row.
  if (speed == 0) {
    speed = ch.PortamentoSpeed;
    ch.Parameter = 0;
  }
  if (ch.ActualPeriod > ch.Period) {
    ch.ActualPeriod = static_cast<u16>(std::max(ch.ActualPeriod - speed, int{ch.Period}));
  } else if (ch.ActualPeriod < ch.Period) {
    ch.ActualPeriod = static_cast<u16>(std::min(ch.ActualPeriod + speed, int{ch.Period}));
  } else {
    return;
  }
  SetStep(ch, ch.ActualPeriod);
}

void ModulePlayer::Vibrato(ChannelState& ch, u8 value) {
  if (value & 0xF0) ch.VibratoMemory = static_cast<u8>((ch.VibratoMemory & 0x0F) | (value & 0xF0));
  if (value & 0x0F) ch.VibratoMemory = static_cast<u8>((ch.VibratoMemory & 0xF0) | (value & 0x0F));
  const int depth = ch.VibratoMemory & 0x0F;
  const int d = (depth * SineTable[(ch.VibratoPosition >> 2) & 31]) >> 7;
  const auto p = static_cast<u16>(ch.VibratoPosition < 128 ? ch.Period + d : ch.Period - d);
  if (p == 0) return;
  SetStep(ch, p);
  ch.VibratoPosition = static_cast<u8>(ch.VibratoPosition + ((ch.VibratoMemory >> 2) & 0x3C));
}

void ModulePlayer::VolumeSlide(ChannelState& ch, u8 value) {
  if (value & 0x0F) {  // a slide down wins when both nibbles are set
    ch.Volume = static_cast<u8>(std::max(ch.Volume - (value & 0x0F), 0));
  } else {
    ch.Volume = static_cast<u8>(std::min(ch.Volume + (value >> 4), 64));
  }
}

}  // namespace qor
