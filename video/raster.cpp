#include "video/raster.h"

#include <algorithm>

#include "control/program.h"
#include "platform/dos.h"
#include "video/pc_ports.h"

namespace qor {

namespace {
using namespace pc;
constexpr std::uint8_t kWatchdogLimit = 10;
}  // namespace

Raster::Raster(Program& p) : p_(p) {}

void Raster::SetTimerCount(u16 n) {
  p_.m.Out(kTimerControl, 0x36);  // channel 0, low then high byte, mode 3, binary
  p_.m.Out(kTimerData, static_cast<u8>(n));
  p_.m.Out(kTimerData, static_cast<u8>(n >> 8));
}

void Raster::WaitBlankingStarts(u16 n) {
  for (u16 i = 0; i < n; ++i) {
    p_.m.WaitPort(kStatus, kDisplayDisabled, 0);
    p_.m.WaitPort(kStatus, kDisplayDisabled, kDisplayDisabled);
  }
}

void Raster::SetCrtcOffset(u8 value) {
  p_.m.OutW(kCrtcIndex, Pair(0x13, value));
}

Raster::Counts Raster::CountsFromElapsed(u16 elapsed) {
  // The two periods together are 1000 clocks shorter than a frame, so the top-of-frame
  // interrupt comes shortly before the retrace ends and can wait for it.
  return {static_cast<u16>(elapsed >> 1),
          static_cast<u16>(static_cast<u16>(FrameLength - elapsed - 2000) >> 1)};
}

void Raster::CalibrateRaster() {
  auto& m = p_.m;
  m.Out(kPicMask, 0xFF);
  p_.vga.DisableInterrupts();
  for (int pass = 0; pass < 2; ++pass) {
    m.WaitPort(kStatus, kRetrace, kRetrace);
    p_.vga.DisableInterrupts();
    m.WaitPort(kStatus, kRetrace, 0);
    p_.vga.ResetTimerRate();  // count 65536, starting at the end of the retrace
    p_.vga.EnableInterrupts();
  }
  p_.vga.WaitLines(p_.main_part.SplitLine);
  m.Out(kTimerControl, 0x00);  // latch channel 0
  u8 low = m.In(kTimerData);
  u8 high = m.In(kTimerData);
  p_.vga.EnableInterrupts();
  auto count = static_cast<u16>(low | (high << 8));
  Counts c = CountsFromElapsed(static_cast<u16>(0xFFFF - count));
  SplitCount = c.split;
  TopCount = c.top;
}

void Raster::InstallRasterInterrupt() {
  // The handler is a member: it reaches its counts and the module state through the
  // program object it belongs to, whatever the interrupted code was doing.
  if (RasterVector.IsNil()) RasterVector = p_.m.RegisterHandler([this] { RasterInterrupt(); });
  p_.vga.DisableInterrupts();
  p_.m.dos().SetVector(kTimerIrqVector, RasterVector);
  SetTimerCount(FrameLength);  // any first period: the first interrupt only advances
  p_.vga.EnableInterrupts();
  p_.m.Out(kPicMask, 0xFF);
}

void Raster::SplitInterrupt() {
  SetTimerCount(TopCount);
  p_.vga.ScreenOff();
  SetCrtcOffset(0xB0);
  // The Offset in force at the one row end between these writes moves the start of
  // every following row of the lower window.
  WaitBlankingStarts(1);
  SetCrtcOffset(ScrollOffset);
  WaitBlankingStarts(2);
  SetCrtcOffset(0xB0);
  p_.vga.ScreenOn();
  p_.path.WaterEffect();
  SplitDone = 1;
  TopDone = 0;
}

void Raster::TopInterrupt() {
  auto& m = p_.m;
  p_.vga.ResetTimerRate();  // a period far longer than the wait for the retrace
  p_.vga.WaitRetraceEnd();
  SetTimerCount(SplitCount);
  m.In(kStatus);  // attribute flip-flop to "index"
  m.Out(kAttr, 0x13);
  m.Out(kAttr, ViewPan);
  m.Out(kAttr, 0x20);
  m.OutW(kCrtcIndex, Pair(0x0C, static_cast<u8>(ViewStart >> 8)));
  m.OutW(kCrtcIndex, Pair(0x0D, static_cast<u8>(ViewStart)));
  SetCrtcOffset(0x50);
  TopDone = 1;
  RasterState = 0;
  if (PaletteUploadOn == 1) {
    m.Out(kDacWriteIndex, PaletteUploadStart);
    m.OutString(
        kDacData,
        std::span<const u8>(PendingPalette).first(std::min<std::size_t>(PaletteUploadCount, 768)));
  }
}

void Raster::RasterInterrupt() {
  if (RasterState == 1)
    SplitInterrupt();
  else if (RasterState == 2)
    TopInterrupt();
  ++RasterState;
  ++WatchdogCount;
  if (WatchdogCount >= kWatchdogLimit) {
    if (AbortShow == 0) p_.m.MarkEvent("watchdog");
    p_.vga.ResetTimerRate();
    AbortShow = 0xFF;
  }
  // The old INT 8 handler is not chained: the BIOS clock stands still meanwhile.
  p_.m.Out(kPicCommand, 0x20);
}

void Raster::FrameStep() {
  while (SplitDone == 0) p_.m.Idle();
  p_.music.MixBudget = p_.control.SamplesPerFrame;
  SplitDone = 0;
  p_.scroller.ScrollStep();
  if (p_.control.MusicOn == 1 && p_.music.MixBudget > 0) p_.music.ServiceMusic();
  if (ExtraFrameWork) ExtraFrameWork();
  while (TopDone == 0) p_.m.Idle();
  p_.path.AdvancePath();
  p_.path.AdvanceWater();
}

void Raster::SetFadedPalette(u8 level, u16 count, std::span<const u8> source) {
  std::size_t n = std::min({std::size_t{count}, source.size(), PendingPalette.size()});
  for (std::size_t k = 0; k < n; ++k) PendingPalette[k] = std::min(source[k], level);
  p_.m.Charge(platform::Work::kClampByte, static_cast<std::int64_t>(n));
}

}  // namespace qor
