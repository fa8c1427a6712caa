// The frame timer and the raster interrupt of the main part, and FrameStep.
//
// Timer channel 0 runs a two-phase cycle locked to the display: one period from the end
// of the vertical retrace to the split line (SplitCount), one from the split to shortly
// before the next retrace ends (TopCount). Both are measured once on the display by
// CalibrateRaster. At the top of every frame the handler waits for the real retrace
// and restarts the cycle from its end, so timer drift never accumulates. The same
// interrupt paces the main loop through SplitDone and TopDone, and counts in
// WatchdogCount how far the main loop has fallen behind.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/memory.h"

namespace qor {

class Program;

class Raster {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;
  using FarPtr = platform::FarPtr;

  // One display frame in timer counts of mode 3, which counts down by two per clock:
  // 17024 clocks, 70.09 frames per second.
  static constexpr u16 FrameLength = 34048;

  explicit Raster(Program& p);

  u8 RasterState = 0;  // 0 start, 1 next interrupt is the split, 2 the top of the frame
  u16 SplitCount = 0;  // clocks from the end of the retrace to the split line
  u16 TopCount = 0;    // clocks from the split to 1000 clocks before the retrace ends
  u8 SplitDone = 0;
  u8 TopDone = 0;
  u8 WatchdogCount = 0;  // raster interrupts since the main loop last finished a frame
  u8 AbortShow = 0;      // 0xFF once the watchdog has fired
  u16 ViewStart = 0;     // upper window's start address for the next top of frame
  u8 ViewPan = 0;        // its pixel panning, 0, 2, 4 or 6
  u8 ScrollOffset = 0;   // Offset value for the lower window's scroll row
  std::array<u8, 768> PendingPalette{};
  u8 PaletteUploadOn = 0;
  u8 PaletteUploadStart = 0;
  u16 PaletteUploadCount = 0;
  FarPtr RasterVector;  // where RasterInterrupt is reached, once installed

  // Extra main-loop work in every FrameStep, after the music (empty in the show). A
  // harness sets it to load the main loop the way a slow mixer on a slow machine does.
  std::function<void()> ExtraFrameWork;

  struct Counts {
    u16 split;
    u16 top;
  };
  // The two periods from E, the timer counts from the end of the retrace to the split.
  static Counts CountsFromElapsed(u16 elapsed);

  void CalibrateRaster();
  void InstallRasterInterrupt();
  void RasterInterrupt();
  void FrameStep();
  void SetFadedPalette(u8 level, u16 count, std::span<const u8> source);

  // Timer channel 0, mode 3, count n (0 means 65536).
  void SetTimerCount(u16 n);
  // n blanking starts on input status 1 bit 0: wait while it is 1, then until it is 1.
  void WaitBlankingStarts(u16 n);
  // CRTC Offset as one 16-bit write, so it lands inside the blanking interval.
  void SetCrtcOffset(u8 value);

 private:
  void SplitInterrupt();
  void TopInterrupt();

  Program& p_;
};

}  // namespace qor
