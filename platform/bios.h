// The BIOS: its data area, the timer and keyboard interrupt handlers it installs, and
// the video (INT 10h) and keyboard (INT 16h) services a program calls.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/memory.h"

namespace qor::platform {

class Machine;

class Bios {
 public:
  static constexpr std::uint16_t kDataSegment = 0x0040;
  static constexpr std::uint16_t kTickCountOffset = 0x006C;   // double word, 18.2 Hz
  static constexpr std::uint16_t kBreakFlagOffset = 0x0071;   // bit 7 set by Ctrl-Break
  static constexpr std::uint16_t kShiftFlagsOffset = 0x0017;  // shift, ctrl, alt, locks
  static constexpr std::uint16_t kKeyHeadOffset = 0x001A;     // next word to take
  static constexpr std::uint16_t kKeyTailOffset = 0x001C;     // next word to fill
  static constexpr std::uint16_t kKeyBufferStart = 0x001E;    // 16 words, one always empty
  static constexpr std::uint16_t kKeyBufferEnd = 0x003E;
  static constexpr std::uint16_t kKeyboardStatusOffset = 0x0096;  // bit 1: last byte was E0
  // Shift flag bits at 0040:0017.
  static constexpr std::uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08,
                                kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40,
                                kInsert = 0x80;

  explicit Bios(Machine& m);
  ~Bios();

  // Fills the vector table and the data area, installs the handlers (done at power-on):
  // every vector first points at a bare IRET; INT 8 counts ticks, INT 9 fills the key
  // buffer, the other hardware lines only acknowledge; mask and timer as after POST.
  void Boot();
  FarPtr DefaultHandler() const { return iret_; }

  // --- INT 10h ---------------------------------------------------------------------
  void SetVideoMode(std::uint8_t mode);   // AH=00h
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
  void TimerIrq();
  void KeyboardIrq();
  // Turns one make code (with the E0 flag) into a buffer word, or nothing.
  std::optional<std::uint16_t> Translate(std::uint8_t scan, bool grey, std::uint8_t shifts);
  bool StoreKey(std::uint16_t word);
  std::uint16_t KeyWordAtHead();
  void Eoi();

  Machine& m_;
  FarPtr iret_;
  int e1_skip_ = 0;  // bytes of the Pause sequence still to swallow
};

}  // namespace qor::platform
