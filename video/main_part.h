// Main part set-up: tables, mode, title and frames, picture and font, music, raster.
//
// The screen of the main part, in plane addresses (the display fetches plane address C
// at character clock C, four pixels from the four planes, plane 0 leftmost):
// - Upper window, scan lines 0 to SplitLine - 1: a virtual screen of 160 plane bytes
//   (640 pixels) per row, CRTC Offset 80. The picture lies in rows 150 to 349, left
//   half; everything else is zero, so the picture enters and leaves at the sides as the
//   start address moves along the path.
// - Lower window, from SplitLine down: the line compare restarts at plane address 0,
//   Offset 176, pixel panning off; the scroller's strip lies there. It reads no further
//   than about plane address 20700, below the picture at 24000.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace qor {

class Program;

class MainPart {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;
  using FarPtr = platform::FarPtr;

  static constexpr u16 PictureBytes = 64000;
  static constexpr u16 PlaneBytes = 16000;
  static constexpr u16 FontBytes = 54000;
  static constexpr u16 PictureFirstRow = 150;  // virtual row of the picture's row 0
  static constexpr u16 VirtualRowBytes = 160;
  static constexpr u16 InitialStartAddress = 21600;  // row 135

  explicit MainPart(Program& p);

  u16 SplitLine = 319;    // 283 in speed mode 1, 319 in speed mode 0
  u16 PictureBuffer = 0;  // DOS block of the picture as loaded; 0 = none
  u16 FontBuffer = 0;     // DOS block of the scroller font; 0 = none
  FarPtr OldTimerVector;  // the INT 8 vector found at the start

  // False when the show must end: Delete in the title, the frames or the upload, or DOS
  // refusing a buffer.
  bool PrepareMainPart();
  // Puts the planar picture into video memory; false when a Delete release was seen.
  bool UploadMainPicture();

 private:
  bool DeleteShown();

  Program& p_;
};

}  // namespace qor
