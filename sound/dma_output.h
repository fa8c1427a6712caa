// DMA playback: the mixed blocks go to the card by single-cycle 8-bit DMA on channel 1.
// The mixer fills one output buffer while the card plays the other; at the end of each
// block the card interrupts, and the handler starts the next block at once when the
// mixer has finished it. Everything else happens in ServiceOutput, once per frame; a call
// that hands the mixer the other buffer goes on mixing into it with the rest of its budget.
//
// Every transfer moves MixLength - 1 bytes (count MixLength - 2 to both the 8237 and the
// DSP), so one byte of each block is never played: in stereo, buffer B's transfer
// starts one byte late, which keeps the left/right alternation of the card in step
// across the odd-length blocks.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace qor {

class Program;

class DmaOutput {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;

  static constexpr u16 DspWritePollLimit = 60000;

  explicit DmaOutput(Program& p);

  // Mixes up to `budget` samples (stereo: frames) and keeps the card going.
  void ServiceOutput(u16 budget);
  // The card's interrupt handler (vector 8 + BlasterIrq while music plays).
  void OutputIrqHandler();
  // Far address of OutputIrqHandler, for the vector table.
  platform::FarPtr HandlerAddress();

  u8 DmaPage = 0;
  u16 DmaAddress = 0;
  u8 BlockDone = 0;
  u8 DmaIdle = 1;
  u16 NextBuffer = 2;
  u16 OutputPort = 0;

 private:
  void StartTransfer(bool with_time_constant);
  void WriteDsp(u8 value);
  // Calls the mixer for up to `budget` samples (stereo: frames); returns how many it made.
  u16 Mix(u16 budget);
  void SwapBuffers();

  Program& p_;
  platform::FarPtr handler_{};
};

}  // namespace qor
