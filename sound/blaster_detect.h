// Sound Blaster detection, once at start-up: the base port by resetting the DSP at
// 0x210..0x270, then the IRQ line by letting the DSP raise its interrupt (command 0xF2)
// while lines 2, 3, 5 and 7 are hooked and enabled.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/memory.h"

namespace qor {

class Program;

class BlasterDetect {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;

  static constexpr u16 ReadPollLimit = 512;
  static constexpr u16 IrqWaitCount = 2048;
  static constexpr u8 IrqTestCommand = 0xF2;
  // WriteDspByte gives up after this many busy reads (about 65 ms); the byte is then
  // not written, and an IRQ test whose command was lost finds no line.
  static constexpr u16 WritePollLimit = 0xFFFF;
  static constexpr std::array<u8, 4> CandidateLines = {2, 3, 5, 7};

  explicit BlasterDetect(Program& p);

  void DetectBlaster();

  u8 BlasterPresent = 0;
  u16 BlasterBase = 0x220;
  u8 BlasterIrq = 7;
  u8 IrqSeen = 7;

 private:
  bool ScanBasePort();
  bool ConfirmReset();
  void DetectIrq();
  void IrqProbeHandler(u8 line);
  std::optional<u8> ReadDspByte(u16 poll_limit);
  bool WriteDspByte(u8 value);
  bool ResetAt(u16 base, int attempts);

  Program& p_;
  std::array<platform::FarPtr, 4> SavedVectors{};
  std::array<platform::FarPtr, 4> probe_handlers_{};
};

}  // namespace qor
