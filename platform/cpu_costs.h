// What the processor's work costs. A program on this machine says what kind of work it
// has done and how many times; each kind of work is priced by the instruction sequence
// a real-mode program needs to do it once, summed from the published clock counts of
// each processor class (cpu_costs.cpp lists every sequence with its counts). The machine
// turns the clocks into time at the processor's clock rate.
//
// The counts are the manuals' best case: no memory wait states, a full prefetch queue,
// cache hits. Where a count depends on the next instruction (the "+m" of a jump on the
// 80286 and 80386) m is taken as 2; where the manual gives a range, its upper end. Time
// on the bus (port accesses, video memory) is not in these counts: the machine adds it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/config.h"
#include "platform/time.h"

namespace qor::platform {

// Clock counts of the 80286, 80386 and 80486 in real mode (virtual-8086 mode for the
// entries that only exist there).
struct Clocks {
  std::uint32_t c286 = 0;
  std::uint32_t c386 = 0;
  std::uint32_t c486 = 0;
  constexpr Clocks operator+(Clocks o) const {
    return {c286 + o.c286, c386 + o.c386, c486 + o.c486};
  }
  friend constexpr bool operator==(Clocks, Clocks) = default;
  // An 8086 is priced as an 80286 (it only runs the start-up before it is refused).
  constexpr std::uint32_t For(CpuClass c) const {
    return c == CpuClass::k80486 ? c486 : c == CpuClass::k80386 ? c386 : c286;
  }
};

enum class Work : std::uint8_t {
  // Software mixing of sampled voices into 8-bit output.
  kMixSample,       // one mono output sample: the loop, the buffer test, the store
  kMixStereoFrame,  // one stereo output frame: the same with two sums and a word store
  kMixVoice,        // one playing voice in one sample: step, end test, fetch, scale, sum
  kMixSilentVoice,  // one silent voice in one sample: its test
  kMixVoiceEnd,     // a voice reaching its end: loop back, or fall silent
  // A tracker-style sequencer.
  kSequencerTick,  // a tick between rows
  kSequencerRow,   // a tick that reads a row
  kTickEffect,     // one channel's effect on a tick
  kRowNote,        // one channel's note and command read from a row
  kPitchDivide,    // a pitch step from a period: one 32-by-16-bit division
  // An LZ decoder reading a bit stream interleaved with bytes.
  kLzBit,        // one bit taken
  kLzLiteral,    // a literal byte copied to the output
  kLzMatch,      // a match: its low byte, the copy set up
  kLzMatchByte,  // one byte copied from earlier output
  // Memory.
  kMoveBlock,     // a block move set up (REP MOVSW)
  kMoveWord,      // one word of a block move
  kFillBlock,     // a block fill set up (REP STOSW)
  kFillWord,      // one word of a block fill
  kChecksumByte,  // one byte summed into a 16-bit check value
  // Pictures.
  kDeltaRun,   // one run of a delta-coded picture: control byte, skip or copy set up
  kGlyphRow,   // one row of a font column: two words read, stored at four places
  kClampByte,  // one byte limited to a ceiling (a palette fade step)
  kPathStep,   // one step along a table of positions: index, start address, panning
  kTableByte,  // one byte of a table copied with an index that wraps
  kTextChar,   // one character written to the text screen by the language's run time
  // The processor's own.
  kInterrupt,    // a hardware interrupt taken, its registers saved and restored, IRET
  kSoftwareInt,  // INT n and IRET around a service
  kV86Reflect,   // virtual-8086 mode: an interrupt reflected by the memory manager
  kV86PortTrap,  // virtual-8086 mode: a port access trapped and done by the manager
  kCount
};

// One instruction of a sequence (or `times` alike), the form whose published counts
// apply, and the counts of all of them together.
struct Instruction {
  std::string_view text;
  std::string_view form;
  int times;
  Clocks clocks;
};

struct CostEntry {
  Work work;
  std::string_view what;
  std::span<const Instruction> sequence;
  Clocks sum;
};

// Every entry, in the order of Work.
std::span<const CostEntry> CostTable();
const CostEntry& Cost(Work w);

// Bus time outside the processor's counts. The VGA's data path is a byte wide: every
// byte read from or written to video memory is one 16-bit ISA memory cycle of three bus
// clocks at 8.33 MHz.
constexpr Time kVideoAccessCost = 360'000;  // picoseconds

}  // namespace qor::platform
