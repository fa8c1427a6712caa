// The rotating frame sequence: a looping delta-coded animation with its fades.
//
// Every animation frame holds three display frames. Frame 1 is drawn once, invisibly;
// frames 2 to the last then loop, since the restart position is set behind frame 1.
#pragma once

#include <array>
#include <cstdint>

#include "platform/memory.h"

namespace qor {

class Program;

class FrameSequence {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;

  static constexpr u16 FrameBlockParagraphs = 23125;  // 370000 bytes
  static constexpr u16 HoldFrames = 201;

  // Results of RunFrameSequence.
  static constexpr u8 RanToEnd = 0;
  static constexpr u8 NotLoaded = 1;
  static constexpr u8 DeletePressed = 2;

  explicit FrameSequence(Program& p);

  u16 FrameBlock = 0;  // DOS block holding the frame stream
  std::array<u8, 768> FramePalette{};
  u16 FrameLevel = 0;
  u8 FrameResult = RanToEnd;

  u8 RunFrameSequence();

 private:
  bool Load();
  // Three retrace waits, then the palette at `FrameLevel` with the screen off.
  void FadeWaitAndPalette();

  Program& p_;
};

}  // namespace qor
