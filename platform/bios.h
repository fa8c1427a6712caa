// The BIOS: its data area, the timer and keyboard interrupt handlers it installs, and
// the video (INT 10h) and keyboard (INT 16h) services a program calls.
#pragma once

#include <cstdint>
#include <optional>

namespace qor::platform {

class Machine;

class Bios {
 public:
  static constexpr std::uint16_t kDataSegment = 0x0040;
  static constexpr std::uint16_t kTickCountOffset = 0x006C;  // double word, 18.2 Hz
  static constexpr std::uint16_t kBreakFlagOffset = 0x0071;  // bit 7 set by Ctrl-Break

  explicit Bios(Machine& m);
  ~Bios();

  // Fills the vector table and the data area, installs the handlers (done at power-on).
  void Boot();

  // --- INT 10h ---------------------------------------------------------------------
  void SetVideoMode(std::uint8_t mode);  // AH=00h
  void SetCursorShape(std::uint16_t cx);  // AH=01h: CH start line (bit 5 hides), CL end
  void SetCursorPosition(std::uint8_t row, std::uint8_t column);  // AH=02h, page 0
  std::uint8_t CursorRow();
  std::uint8_t CursorColumn();
  std::uint8_t VideoMode();  // AH=0Fh: AL
  struct DisplayCombination {
    std::uint8_t al = 0;  // 0x1A when the function is supported
    std::uint8_t bl = 0;  // active display code (8 = VGA with colour display)
  };
  DisplayCombination ReadDisplayCombination();  // AX=1A00h

  // --- INT 16h ---------------------------------------------------------------------
  // AH=00h: waits for a key and takes it: high byte scan code, low byte character
  // (0 for an extended key).
  std::uint16_t ReadKey();
  // AH=01h: the next key, if one is waiting, without taking it.
  std::optional<std::uint16_t> PeekKey();

 private:
  struct Impl;
  Machine& m_;
  Impl* impl_ = nullptr;
};

}  // namespace qor::platform
