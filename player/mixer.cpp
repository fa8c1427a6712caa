// The software mixer. Each output sample advances the four channels by their 8.8 steps,
// scales each sample byte by its channel's volume (floor(s * volume / 256), -32..31) and
// sums them around 128, so no clipping is ever needed. Work is done in runs that end at
// the next sequencer tick or at the buffer's end; inside a run the channel fields live in
// locals and the sample bytes are read straight from RAM. Each run charges the processor
// for its samples and for every voice that played in them.
#include <algorithm>
#include <array>

#include "control/program.h"
#include "player/module_player.h"

namespace qor {

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

// A channel's position is kept as one 24-bit fixed-point number, offset * 256 + fraction,
// which is the 16-bit offset and the 8-bit accumulator side by side: adding the 8.8 step
// carries the fraction into the offset exactly as the byte add does.
struct Voice {
  const u8* base;  // sample block in RAM (direct reads only)
  u16 seg;
  u32 fp;    // offset << 8 | accumulator
  u32 step;  // StepInt << 8 | StepFrac
  u16 end, loop_start, loop_end;
  int vol;
  bool on;
};

constexpr u32 kFpMask = 0xFFFFFF;

// The work a run did: voice-samples of playing voices, and voices that reached an end.
struct MixCount {
  u32 voice_samples = 0;
  u32 ends = 0;
};  // the offset wraps at 64 KB like the 16-bit register

// A block lies in plain RAM when every byte the channel can read is below the video window.
bool InRam(u16 seg, u16 last) {
  return u32{seg} * 16 + last <= platform::Memory::kVideoStart;
}

// Samples the channel can produce before its position reaches its end; only then does the
// end test matter. Positions stay below the end, so no wrap happens inside that stretch.
u32 ClearSamples(const Voice& v) {
  if (!v.on) return 0xFFFFFFFF;
  const u32 limit = u32{v.end} << 8;  // the first position at or past the end
  if (v.fp >= limit) return 0;
  if (v.step == 0) return 0xFFFFFFFF;
  return (limit - 1 - v.fp) / v.step;
}

// One channel's term for the next sample, with the end test; `Read` fetches the byte at
// segment:offset.
template <typename Read>
inline int Advance(Voice& v, Read read, MixCount& count) {
  if (!v.on) return 0;
  ++count.voice_samples;
  u32 fp = (v.fp + v.step) & kFpMask;
  if ((fp >> 8) >= v.end) {
    ++count.ends;
    if (v.loop_start == 0) {  // the sample has ended: silent until the next note
      v.on = false;
      return 0;
    }
    v.end = v.loop_end;  // the overshoot is dropped; the fraction is kept
    fp = (u32{v.loop_start} << 8) | (fp & 0xFF);
  }
  v.fp = fp;
  return (static_cast<std::int8_t>(read(v, static_cast<u16>(fp >> 8))) * v.vol) >> 8;
}

template <bool Stereo>
inline void Store(u8* out, u32 i, int t1, int t2, int t3, int t4) {
  if constexpr (Stereo) {
    out[2 * i] = static_cast<u8>(2 * (t2 + t3) + 128);
    out[2 * i + 1] = static_cast<u8>(2 * (t1 + t4) + 128);
  } else {
    out[i] = static_cast<u8>(t1 + t2 + t3 + t4 + 128);
  }
}

template <bool Stereo, typename Read>
void GenerateChecked(std::array<Voice, 4>& vs, u8* out, u32 n, Read read, MixCount& count) {
  for (u32 i = 0; i < n; ++i) {
    const int t1 = Advance(vs[0], read, count);
    const int t2 = Advance(vs[1], read, count);
    const int t3 = Advance(vs[2], read, count);
    const int t4 = Advance(vs[3], read, count);
    Store<Stereo>(out, i, t1, t2, t3, t4);
  }
}

// `n` samples in which no channel reaches its end: no tests, sample bytes read straight
// from RAM. A silent channel reads a zero byte at volume 0 and never moves.
template <bool Stereo>
void GenerateClear(std::array<Voice, 4>& vs, u8* out, u32 n, MixCount& count) {
  static constexpr u8 kSilence = 0;
  const u8* b[4];
  u32 fp[4], step[4];
  int vol[4];
  for (int c = 0; c < 4; ++c) {
    const bool on = vs[c].on;
    if (on) count.voice_samples += n;
    b[c] = on ? vs[c].base : &kSilence;
    fp[c] = on ? vs[c].fp : 0;
    step[c] = on ? vs[c].step : 0;
    vol[c] = on ? vs[c].vol : 0;
  }
  auto term = [&](int c) {
    fp[c] += step[c];
    return (static_cast<std::int8_t>(b[c][fp[c] >> 8]) * vol[c]) >> 8;
  };
  for (u32 i = 0; i < n; ++i) {
    const int t1 = term(0);
    const int t2 = term(1);
    const int t3 = term(2);
    const int t4 = term(3);
    Store<Stereo>(out, i, t1, t2, t3, t4);
  }
  for (int c = 0; c < 4; ++c)
    if (vs[c].on) vs[c].fp = fp[c];
}

template <bool Stereo>
void GenerateDirect(std::array<Voice, 4>& vs, u8* out, u32 n, MixCount& count) {
  constexpr u32 kWidth = Stereo ? 2 : 1;
  auto direct_read = [](const Voice& v, u16 p) { return v.base[p]; };
  for (u32 i = 0; i < n;) {
    u32 run = n - i;
    for (const Voice& v : vs) run = std::min(run, ClearSamples(v));
    if (run == 0) {  // some channel reaches its end on this sample
      GenerateChecked<Stereo>(vs, out + i * kWidth, 1, direct_read, count);
      ++i;
    } else {
      GenerateClear<Stereo>(vs, out + i * kWidth, run, count);
      i += run;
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
  ++pitch_divides_;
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
                  (u32{ch.Position} << 8) | ch.Accumulator,
                  (u32{ch.StepInt} << 8) | ch.StepFrac,
                  ch.End,
                  ch.LoopStart,
                  ch.LoopEnd,
                  ch.Volume,
                  ch.Segment != 0};
    if (vs[c].on && !InRam(ch.Segment, std::max(ch.End, ch.LoopEnd))) direct = false;
  }

  constexpr u32 kWidth = Stereo ? 2 : 1;
  const u32 out_linear = platform::Memory::Linear(OutSegment, OutPos);
  const u32 bytes = n * kWidth;
  auto memory_read = [&mem](const Voice& v, u16 p) {
    return mem.Read8(platform::Memory::Linear(v.seg, p));
  };
  MixCount count;
  if (direct && out_linear + bytes <= platform::Memory::kVideoStart) {
    GenerateDirect<Stereo>(vs, mem.Ram() + out_linear, n, count);
  } else {
    // Rare: a block or the buffer not in plain RAM. Mix in pieces and store byte by byte.
    std::array<u8, 512> piece;
    u16 at = OutPos;
    for (u32 done = 0; done < n;) {
      const u32 k = std::min<u32>(n - done, piece.size() / kWidth);
      GenerateChecked<Stereo>(vs, piece.data(), k, memory_read, count);
      for (u32 i = 0; i < k * kWidth; ++i) mem.Write8(OutSegment, at++, piece[i]);
      done += k;
    }
  }
  OutPos = static_cast<u16>(OutPos + bytes);

  for (int c = 0; c < 4; ++c) {
    ChannelState& ch = Channels[c];
    ch.Position = static_cast<u16>(vs[c].fp >> 8);
    ch.End = vs[c].end;
    ch.Accumulator = static_cast<u8>(vs[c].fp);
    if (!vs[c].on) ch.Segment = 0;
  }

  using platform::Work;
  auto& m = p_.m;
  m.ChargeClocks(m.ClocksOf(Stereo ? Work::kMixStereoFrame : Work::kMixSample, n) +
                 m.ClocksOf(Work::kMixVoice, count.voice_samples) +
                 m.ClocksOf(Work::kMixSilentVoice, 4 * u32{n} - count.voice_samples) +
                 m.ClocksOf(Work::kMixVoiceEnd, count.ends));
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
