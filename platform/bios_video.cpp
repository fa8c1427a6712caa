// INT 10h of the BIOS: mode set, cursor shape and position, current mode and the
// display combination code. The BIOS keeps its video state in the data area at
// 0040:0049 and onwards, as programs expect to find it there.
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace qor::platform {

namespace {
constexpr std::uint16_t kModeByte = 0x49;
constexpr std::uint16_t kColumns = 0x4A;
constexpr std::uint16_t kPageSize = 0x4C;
constexpr std::uint16_t kPageStart = 0x4E;
constexpr std::uint16_t kCursorPositions = 0x50;  // 8 pages x (column, row)
constexpr std::uint16_t kCursorType = 0x60;
constexpr std::uint16_t kActivePage = 0x62;
constexpr std::uint16_t kCrtcBase = 0x63;
constexpr std::uint16_t kRowsMinusOne = 0x84;
constexpr std::uint16_t kCharHeight = 0x85;
constexpr int kTextColumns = 80;

void WriteCrtc(Machine& m, std::uint8_t index, std::uint8_t value) {
  m.ports().Out(0x3D4, index);
  m.ports().Out(0x3D5, value);
}
}  // namespace

void Bios::SetVideoMode(std::uint8_t mode) {
  mode &= 0x7F;
  if (mode == 0x13 && !m_.Config().vga) return;  // an EGA-class card has no such mode
  if (mode != 0x13) mode = 0x03;
  m_.vga().SetMode(mode);
  auto& mem = m_.mem();
  const bool text = mode == 0x03;
  mem.Write8(kDataSegment, kModeByte, mode);
  mem.Write16(kDataSegment, kColumns, text ? 80 : 40);
  mem.Write16(kDataSegment, kPageSize, text ? 0x1000 : 0xFA00);
  mem.Write16(kDataSegment, kPageStart, 0);
  for (std::uint16_t i = 0; i < 16; ++i)
    mem.Write8(kDataSegment, static_cast<std::uint16_t>(kCursorPositions + i), 0);
  mem.Write16(kDataSegment, kCursorType, 0x0607);
  mem.Write8(kDataSegment, kActivePage, 0);
  mem.Write16(kDataSegment, kCrtcBase, 0x3D4);
  mem.Write8(kDataSegment, kRowsMinusOne, 24);
  mem.Write8(kDataSegment, kCharHeight, text ? 16 : 8);
}

// CH = start line (bit 5 hides the cursor), CL = end line. Shapes meant for the 8-line
// cells of a CGA are translated to the 16-line cell, as VGA BIOSes do: a thin shape at
// the bottom becomes the underline at lines 13-14, others are scaled by two.
void Bios::SetCursorShape(std::uint16_t cx) {
  m_.mem().Write16(kDataSegment, kCursorType, cx);
  auto start = static_cast<std::uint8_t>(cx >> 8);
  auto end = static_cast<std::uint8_t>(cx);
  bool cga_shape = !(start & 0x20) && start < 8 && end < 8 && start <= end;
  if (cga_shape && m_.vga().Mode() == 0x03) {
    if (end == 7 && end - start <= 1) {
      start = start == 7 ? 14 : 13;
      end = 14;
    } else {
      start = static_cast<std::uint8_t>(start * 2);
      end = static_cast<std::uint8_t>(end * 2 + 1);
    }
  }
  WriteCrtc(m_, 0x0A, start);
  WriteCrtc(m_, 0x0B, end);
}

void Bios::SetCursorPosition(std::uint8_t row, std::uint8_t column) {
  m_.mem().Write8(kDataSegment, kCursorPositions, column);
  m_.mem().Write8(kDataSegment, kCursorPositions + 1, row);
  auto cell = static_cast<std::uint16_t>(row * kTextColumns + column);
  WriteCrtc(m_, 0x0E, static_cast<std::uint8_t>(cell >> 8));
  WriteCrtc(m_, 0x0F, static_cast<std::uint8_t>(cell));
}

std::uint8_t Bios::CursorRow() {
  return m_.mem().Read8(kDataSegment, kCursorPositions + 1);
}
std::uint8_t Bios::CursorColumn() {
  return m_.mem().Read8(kDataSegment, kCursorPositions);
}

std::uint8_t Bios::VideoMode() {
  return m_.vga().Mode();
}

// AX=1A00h: a VGA answers AL = 1Ah with BL = 8 (VGA, colour display); older cards do
// not know the function and leave AL and BL as they were (reported here as 0).
Bios::DisplayCombination Bios::ReadDisplayCombination() {
  if (!m_.Config().vga) return {0, 0};
  return {0x1A, 8};
}

}  // namespace qor::platform
