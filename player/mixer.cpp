// The software mixer. Each output sample advances the four channels by their 8.8 steps,
// scales each sample byte by its channel's volume (floor(s * volume / 256), -32..31) and
// sums them around 128, so no clipping is ever needed. Work is done in runs that end at
// the next sequencer tick or at the buffer's end; inside a run the channel fields live in
// locals and the sample bytes are read straight from RAM.
#include <algorithm>
#include <array>

#include "control/program.h"
#include "player/module_player.h"

namespace qor {

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

struct Voice {
  const u8* base;  // sample block in RAM (direct reads only)
  u16 seg;
  u16 pos, end, loop_start, loop_end;
  u8 step_int, step_frac, acc, vol;
  bool on;
};

// A block lies in plain RAM when every byte the channel can read is below the video window.
bool InRam(u16 seg, u16 last) {
  return u32{seg} * 16 + last <= platform::Memory::kVideoStart;
}

// One channel's term for the next sample; `Read` fetches the byte at segment:offset.
template <typename Read>
inline int Advance(Voice& v, Read read) {
  if (!v.on) return 0;
  const unsigned a = unsigned{v.acc} + v.step_frac;
  v.acc = static_cast<u8>(a);
  auto p = static_cast<u16>(v.pos + v.step_int + (a >> 8));
  if (p >= v.end) {
    if (v.loop_start == 0) {  // the sample has ended: silent until the next note
      v.on = false;
      return 0;
    }
    v.end = v.loop_end;  // the overshoot is dropped
    p = v.loop_start;
  }
  v.pos = p;
  return (static_cast<std::int8_t>(read(v, p)) * v.vol) >> 8;
}

template <bool Stereo, typename Read>
void Generate(std::array<Voice, 4>& vs, u8* out, u32 n, Read read) {
  for (u32 i = 0; i < n; ++i) {
    const int t1 = Advance(vs[0], read);
    const int t2 = Advance(vs[1], read);
    const int t3 = Advance(vs[2], read);
    const int t4 = Advance(vs[3], read);
    if constexpr (Stereo) {
      out[2 * i] = static_cast<u8>(2 * (t2 + t3) + 128);
      out[2 * i + 1] = static_cast<u8>(2 * (t1 + t4) + 128);
    } else {
      out[i] = static_cast<u8>(t1 + t2 + t3 + t4 + 128);
    }
  }
}

}  // namespace

void ModulePlayer::SetStep(ChannelState& ch, u16 period) {
  // Periods too small for a 16-bit quotient (far below the table's range) play at the
  // highest step there is.
  const u32 q = period ? StepNumerator / period : 0xFFFF;
  const u16 step = static_cast<u16>(std::min<u32>(q, 0xFFFF));
  ch.StepInt = static_cast<u8>(step >> 8);
  ch.StepFrac = static_cast<u8>(step);
  ch.Accumulator = 0;
}

template <bool Stereo>
void ModulePlayer::MixRun(u16 n) {
  auto& mem = p_.m.mem();
  std::array<Voice, 4> vs;
  bool direct = true;
  for (int c = 0; c < 4; ++c) {
    const ChannelState& ch = Channels[c];
    vs[c] = Voice{mem.Ram() + u32{ch.Segment} * 16,
                  ch.Segment,
                  ch.Position,
                  ch.End,
                  ch.LoopStart,
                  ch.LoopEnd,
                  ch.StepInt,
                  ch.StepFrac,
                  ch.Accumulator,
                  ch.Volume,
                  ch.Segment != 0};
    if (vs[c].on && !InRam(ch.Segment, std::max(ch.End, ch.LoopEnd))) direct = false;
  }

  constexpr u32 kWidth = Stereo ? 2 : 1;
  const u32 out_linear = platform::Memory::Linear(OutSegment, OutPos);
  const u32 bytes = n * kWidth;
  auto direct_read = [](const Voice& v, u16 p) { return v.base[p]; };
  auto memory_read = [&mem](const Voice& v, u16 p) {
    return mem.Read8(platform::Memory::Linear(v.seg, p));
  };
  if (direct && out_linear + bytes <= platform::Memory::kVideoStart) {
    Generate<Stereo>(vs, mem.Ram() + out_linear, n, direct_read);
  } else {
    // Rare: a block or the buffer not in plain RAM. Mix in pieces and store byte by byte.
    std::array<u8, 512> piece;
    u16 at = OutPos;
    for (u32 done = 0; done < n;) {
      const u32 k = std::min<u32>(n - done, piece.size() / kWidth);
      Generate<Stereo>(vs, piece.data(), k, memory_read);
      for (u32 i = 0; i < k * kWidth; ++i) mem.Write8(OutSegment, at++, piece[i]);
      done += k;
    }
  }
  OutPos = static_cast<u16>(OutPos + bytes);

  for (int c = 0; c < 4; ++c) {
    ChannelState& ch = Channels[c];
    ch.Position = vs[c].pos;
    ch.End = vs[c].end;
    ch.Accumulator = vs[c].acc;
    if (!vs[c].on) ch.Segment = 0;
  }
}

template <bool Stereo>
void ModulePlayer::Mix(u16 count) {
  constexpr u32 kWidth = Stereo ? 2 : 1;
  while (count > 0) {
    if (OutPos >= OutEnd) {
      BufferFull = 1;
      return;
    }
    // A frame starts whenever OutPos is still below OutEnd.
    const u32 room = (u32{OutEnd} - OutPos + kWidth - 1) / kWidth;
    const u32 to_tick = TickSamplesLeft ? TickSamplesLeft : 0x10000;
    const auto n = static_cast<u16>(std::min({u32{count}, room, to_tick}));
    MixRun<Stereo>(n);
    count = static_cast<u16>(count - n);
    TickSamplesLeft = static_cast<u16>(TickSamplesLeft - n);
    if (TickSamplesLeft == 0) {
      TickSamplesLeft = SamplesPerTick;
      Tick();
    }
  }
}

void ModulePlayer::MixMono(u16 count) {
  Mix<false>(count);
}
void ModulePlayer::MixStereo(u16 count) {
  Mix<true>(count);
}

}  // namespace qor
