// The PC's ports and the scan codes that the show's modules use, named once.
#pragma once

#include <cstdint>

namespace qor::pc {

constexpr std::uint16_t kPicCommand = 0x20;  // 8259: end of interrupt
constexpr std::uint16_t kPicMask = 0x21;     // 8259: bit n masks line n
constexpr std::uint16_t kTimerData = 0x40;   // 8253 channel 0
constexpr std::uint16_t kTimerControl = 0x43;
constexpr std::uint16_t kKeyboardData = 0x60;  // the last scan code

constexpr std::uint16_t kAttr = 0x3C0;  // attribute controller: index and data
constexpr std::uint16_t kSeqIndex = 0x3C4;
constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr std::uint16_t kCrtcIndex = 0x3D4;
constexpr std::uint16_t kCrtcData = 0x3D5;
constexpr std::uint16_t kStatus = 0x3DA;         // input status 1
constexpr std::uint8_t kRetrace = 0x08;          // status bit 3: vertical retrace
constexpr std::uint8_t kDisplayDisabled = 0x01;  // status bit 0: blanking

constexpr std::uint16_t kVideoSegment = 0xA000;
constexpr std::uint8_t kTimerIrqVector = 8;

// Scan codes at port 0x60 that end or stop a stage.
constexpr std::uint8_t kEscPressed = 1;
constexpr std::uint8_t kSpacePressed = 57;
constexpr std::uint8_t kDeleteReleased = 211;

// Index in the low byte, value in the high byte: one OUT DX,AX to an index/data pair.
constexpr std::uint16_t Pair(std::uint8_t index, std::uint8_t value) {
  return static_cast<std::uint16_t>(index | (value << 8));
}

}  // namespace qor::pc
