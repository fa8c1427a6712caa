// Machine time. Everything on the emulated PC is timed on one integer clock in
// picoseconds, fine enough to hold the 8253's 1.19318 MHz, the VGA's 25.175 MHz dot
// clock and the Sound Blaster's sample periods without drift: devices derive their
// counters from the current time instead of stepping them.
#pragma once

#include <cstdint>
#include <numeric>

namespace qor::platform {

using Time = std::int64_t;  // picoseconds since power-on

__extension__ typedef __int128 Wide;  // exact intermediate products of time conversions

constexpr Time kPicosPerSecond = 1'000'000'000'000;
constexpr Time kPicosPerMicro = 1'000'000;

// One ISA bus cycle for a port access, and the idle step of a wait loop.
constexpr Time kPortCost = kPicosPerMicro;

// v * num / den rounded down and up, exactly, for v >= 0: the whole multiples of den in
// v and the rest are scaled apart, so no wide division is needed where (den - 1) * num
// fits (checked where the fractions are made). Negative v takes the wide way.
constexpr std::int64_t ScaleDown(std::int64_t v, std::int64_t num, std::int64_t den) {
  if (v < 0) return static_cast<std::int64_t>(static_cast<Wide>(v) * num / den);
  return v / den * num + v % den * num / den;
}
constexpr std::int64_t ScaleUp(std::int64_t v, std::int64_t num, std::int64_t den) {
  if (v < 0) return static_cast<std::int64_t>((static_cast<Wide>(v) * num + den - 1) / den);
  return v / den * num + (v % den * num + den - 1) / den;
}
constexpr bool ScalesExactly(std::int64_t num, std::int64_t den) {
  return num > 0 && den > 0 && (den - 1) <= (INT64_MAX - den) / num;
}

// The 8253 input clock: 14.31818 MHz / 12.
constexpr std::int64_t kPitClockNum = 14'318'180;
constexpr std::int64_t kPitClockDen = 12;
// PIT clocks per picosecond as a fraction in lowest terms.
constexpr std::int64_t kPitGcd = std::gcd(kPitClockNum, kPicosPerSecond* kPitClockDen);
constexpr std::int64_t kPitPerPicoNum = kPitClockNum / kPitGcd;
constexpr std::int64_t kPitPerPicoDen = kPicosPerSecond * kPitClockDen / kPitGcd;
static_assert(ScalesExactly(kPitPerPicoNum, kPitPerPicoDen) &&
              ScalesExactly(kPitPerPicoDen, kPitPerPicoNum));

// Number of whole 8253 clocks that have elapsed at time t.
constexpr std::int64_t PitClocksAt(Time t) {
  return ScaleDown(t, kPitPerPicoNum, kPitPerPicoDen);
}

// The earliest time at which clock number k has elapsed.
constexpr Time TimeOfPitClock(std::int64_t k) {
  return ScaleUp(k, kPitPerPicoDen, kPitPerPicoNum);
}

constexpr Time Seconds(double s) {
  return static_cast<Time>(s * 1e12);
}
constexpr Time Micros(std::int64_t us) {
  return us * kPicosPerMicro;
}
constexpr Time Millis(std::int64_t ms) {
  return ms * 1'000'000'000;
}

}  // namespace qor::platform
