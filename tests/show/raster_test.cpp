// The raster interrupt's phases on their own: what each touches, the watchdog count.
#include <gtest/gtest.h>

#include "tests/show/show_rig.h"

namespace qor::show_test {
namespace {

TEST(RasterInterrupt, EachPhaseTouchesItsOwnRegisters) {
  struct Case {
    const char* what;
    std::uint8_t state;
    std::uint8_t upload;
    std::uint8_t next_state;
    std::size_t crtc_writes;  // CRTC data writes of the handler
    bool palette;             // DAC 10 takes the pending palette
  };
  const std::vector<Case> cases = {
      {"start: nothing but the phase", 0, 1, 1, 0, false},
      {"split: Offset 176, scroll row, 176 again", 1, 1, 2, 3, false},
      {"top without upload: start address and Offset", 2, 0, 1, 3, false},
      {"top with upload", 2, 1, 1, 3, true},
  };
  for (const auto& c : cases) {
    ShowRig rig(std::nullopt);
    auto& r = rig.p.raster;
    rig.p.vga.SetGraphicsMode();
    rig.p.control.SpeedMode = 0;
    r.RasterState = c.state;
    r.PaletteUploadOn = c.upload;
    r.PaletteUploadStart = 10;
    r.PaletteUploadCount = 6;
    r.PendingPalette[0] = 33;
    r.ViewStart = 0x1234;
    r.ViewPan = 6;
    r.ScrollOffset = 41;
    r.WatchdogCount = 3;
    rig.log.writes.clear();
    rig.m.Cli();
    r.RasterInterrupt();
    EXPECT_EQ(r.RasterState, c.next_state) << c.what;
    EXPECT_EQ(r.WatchdogCount, 4) << c.what;
    EXPECT_EQ(r.AbortShow, 0) << c.what;
    auto crtc = std::count_if(rig.log.writes.begin(), rig.log.writes.end(),
                              [](const RegWrite& w) { return w.port == 0x3D5; });
    EXPECT_EQ(static_cast<std::size_t>(crtc), c.crtc_writes) << c.what;
    EXPECT_EQ(rig.m.vga().DacColour(10)[0] == 33, c.palette) << c.what;
    if (c.state == 1) {
      EXPECT_EQ(r.SplitDone, 1) << c.what;
      EXPECT_EQ(rig.log.Crtc(0x13)[1].value, 41) << c.what;
    }
    if (c.state == 2) {
      EXPECT_EQ(r.TopDone, 1) << c.what;
      EXPECT_EQ(rig.m.vga().CrtcReg(0x0C), 0x12) << c.what;
      EXPECT_EQ(rig.m.vga().CrtcReg(0x0D), 0x34) << c.what;
      EXPECT_EQ(rig.m.vga().AttrReg(0x13), 6) << c.what;
    }
  }
}

TEST(RasterInterrupt, TenthInterruptWithoutAFrameAborts) {
  ShowRig rig(std::nullopt);
  auto& r = rig.p.raster;
  rig.p.vga.SetGraphicsMode();
  r.SetTimerCount(1000);
  rig.m.Cli();
  for (int i = 1; i <= 12; ++i) {
    r.RasterState = 0;
    r.RasterInterrupt();
    EXPECT_EQ(r.AbortShow, i >= 10 ? 0xFF : 0) << "interrupt " << i;
    EXPECT_EQ(rig.m.pit().Period(), i >= 10 ? 65536u : 1000u) << "interrupt " << i;
  }
}

}  // namespace
}  // namespace qor::show_test
