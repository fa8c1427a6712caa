// Reading the 80 x 25 colour text page at B800:0, two bytes a cell (character, then
// attribute). Rows and columns count from 0.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace qor::testkit {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

inline std::uint8_t TextChar(platform::Machine& m, int row, int col) {
  return m.mem().Peek8(0xB800, static_cast<std::uint16_t>((row * kTextColumns + col) * 2));
}

inline std::uint8_t TextAttr(platform::Machine& m, int row, int col) {
  return m.mem().Peek8(0xB800, static_cast<std::uint16_t>((row * kTextColumns + col) * 2 + 1));
}

// The characters of `count` cells of one row from column `col` on.
inline std::string TextRow(platform::Machine& m, int row, int col = 0, int count = kTextColumns) {
  std::string s;
  for (int c = col; c < col + count; ++c) s += static_cast<char>(TextChar(m, row, c));
  return s;
}

}  // namespace qor::testkit
