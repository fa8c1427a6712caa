// The tracker's pitch and vibrato tables.
#pragma once

#include <array>
#include <cstdint>

namespace qor {

// 16 rows of 36 periods, one row per finetune in the order 0..7, -8..-1, each row three
// octaves from the lowest note up; the rows lie back to back.
inline constexpr int PeriodRowLength = 36;
extern const std::array<std::uint16_t, 16 * PeriodRowLength> PeriodTable;

// One half-wave of the vibrato sine, 32 steps.
extern const std::array<std::uint8_t, 32> SineTable;

}  // namespace qor
