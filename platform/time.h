// Machine time. Everything on the emulated PC is timed on one integer clock in
// picoseconds, fine enough to hold the 8253's 1.19318 MHz, the VGA's 25.175 MHz dot
// clock and the Sound Blaster's sample periods without drift: devices derive their
// counters from the current time instead of stepping them.
#pragma once

#include <cstdint>

namespace qor::platform {

using Time = std::int64_t;  // picoseconds since power-on

__extension__ typedef __int128 Wide;  // exact intermediate products of time conversions

constexpr Time kPicosPerSecond = 1'000'000'000'000;
constexpr Time kPicosPerMicro = 1'000'000;

// One ISA bus cycle for a port access, and the idle step of a wait loop.
constexpr Time kPortCost = kPicosPerMicro;

// The 8253 input clock: 14.31818 MHz / 12.
constexpr std::int64_t kPitClockNum = 14'318'180;
constexpr std::int64_t kPitClockDen = 12;

// Number of whole 8253 clocks that have elapsed at time t.
inline std::int64_t PitClocksAt(Time t) {
  return static_cast<std::int64_t>(static_cast<Wide>(t) * kPitClockNum /
                                   (static_cast<Wide>(kPicosPerSecond) * kPitClockDen));
}

// The earliest time at which clock number k has elapsed.
inline Time TimeOfPitClock(std::int64_t k) {
  Wide den = kPitClockNum;
  Wide num = static_cast<Wide>(k) * kPicosPerSecond * kPitClockDen;
  return static_cast<Time>((num + den - 1) / den);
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
