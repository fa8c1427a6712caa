// The VGA access layer: the program's only door to the card, the DAC, the interrupt
// controller's mask, the timer's standard rate, DOS blocks, vectors and BIOS keys.
// Every operation makes exactly its own port or service accesses, in a fixed order;
// callers combine them. Index/data register pairs go out as one 16-bit write.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/memory.h"

namespace qor {

class Program;

class VgaLayer {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;
  using u32 = std::uint32_t;
  using FarPtr = platform::FarPtr;

  // The segment the allocations return when DOS refuses; no real block has it.
  static constexpr u16 AllocFailed = 0xA000;

  explicit VgaLayer(Program& p);

  u8 PendingKey = 0;      // second byte of an extended key, 0 = none
  u8 StartupPicMask = 0;  // interrupt controller mask kept by SavePicMask

  void InitVgaLayer();

  // --- Waits on input status 1 ------------------------------------------------------
  void WaitRetraceEnd();
  void WaitRetraceStart();
  // n blanking starts, then on to the start of the next displayed line.
  void WaitLines(u16 n);

  // --- Palette ------------------------------------------------------------------------
  void BlackPalette();
  void SetDacBlock(u8 start, u16 count, std::span<const u8> source);
  void SetDacBlockLimited(u8 level, u8 start, u16 count, std::span<const u8> source);
  void SetDacBlockLimitedAfterRetrace(u8 level, u8 start, u16 count, std::span<const u8> source);
  void FadeOutTextColours();

  // --- CRT controller, sequencer, attribute controller ---------------------------------
  void SetStartAddress(u16 value);
  void SetLineCompare(u16 line);
  void SelectChainedAddressing();
  void SelectPlanarAddressing();
  void SelectPlane(u8 n);
  void SelectAllPlanes();
  void ClearVideoMemory();
  void ScreenOff();
  void ScreenOn();
  void SetSplitPanningMode();

  // --- BIOS video and keyboard -------------------------------------------------------
  void SetGraphicsMode();
  void SetTextMode();
  void SetCursorShape(u8 kind);
  u8 ReadKey();
  bool KeyPressed();

  // --- Interrupt controller, timer, processor ------------------------------------------
  void SavePicMask();
  void RestorePicMask();
  void MaskKeyboardIrq();
  void UnmaskKeyboardIrq();
  void ResetTimerRate();
  void DisableInterrupts();
  void EnableInterrupts();
  bool IsAtClassCpu();

  // --- DOS memory and the vector table -------------------------------------------------
  u16 AllocBytes(u16 bytes);
  u16 AllocParagraphs(u16 n);
  void FreeBlock(u16 segment);
  u32 LargestFreeBlock();
  void SetVector(u8 n, FarPtr address);
  FarPtr GetVector(u8 n);

  // --- Frame stream (video/frame_stream.cpp) -------------------------------------------
  void SetFrameStream(u16 segment, u16 offset);
  void DrawNextFrame();
  FarPtr FrameStreamPos;
  FarPtr FrameStreamRestart;

 private:
  // Copies count bytes, each cut to level, into the work buffer.
  void LimitIntoWork(u8 level, u16 count, std::span<const u8> source);
  void WriteDac(u8 start, std::span<const u8> bytes);

  Program& p_;
  std::array<u8, 768> work_{};  // limited palette copy (the fades write up to 768 bytes)
  std::size_t work_count_ = 0;
  std::array<u8, 192> text_dac_{};  // colours 0..63 saved by FadeOutTextColours
};

}  // namespace qor
