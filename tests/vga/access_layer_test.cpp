// The VGA access layer on the card model: register values, palette writes, waits,
// keys, DOS blocks and the processor test.
#include <gtest/gtest.h>

#include "control/program.h"
#include "platform/bios.h"
#include "platform/pit.h"
#include "tests/vga/frame_capture.h"

namespace qor::vgatest {
namespace {

class AccessLayer : public ::testing::Test {
 protected:
  AccessLayer() { p.vga.InitVgaLayer(); }
  Machine m;
  Program p{m};
};

TEST_F(AccessLayer, SetLineCompareKeepsTheOtherBits) {
  struct Case {
    std::uint16_t line;
    std::uint8_t compare, overflow, max_scan;
  } cases[] = {{283, 0x1B, 0x1F, 0x01},
               {200, 0xC8, 0x0F, 0x01},
               {319, 0x3F, 0x1F, 0x01},
               {511, 0xFF, 0x1F, 0x01}};
  for (const Case& c : cases) {
    p.vga.SetGraphicsMode();  // Overflow 0x1F, Maximum Scan Line 0x41
    p.vga.SetLineCompare(c.line);
    EXPECT_EQ(m.vga().CrtcReg(0x18), c.compare) << c.line;
    EXPECT_EQ(m.vga().CrtcReg(0x07), c.overflow) << c.line;
    EXPECT_EQ(m.vga().CrtcReg(0x09), c.max_scan) << c.line;
    EXPECT_EQ(m.vga().LineCompare(), c.line);
  }
}

TEST_F(AccessLayer, LimitedPaletteWrites) {
  const std::array<std::uint8_t, 6> source = {0, 10, 32, 63, 40, 1};
  struct Case {
    std::uint8_t level;
    std::array<std::uint8_t, 6> dac;
  } cases[] = {{0, {0, 0, 0, 0, 0, 0}}, {32, {0, 10, 32, 32, 32, 1}}, {64, {0, 10, 32, 63, 40, 1}}};
  for (const Case& c : cases) {
    p.vga.SetDacBlockLimited(c.level, 20, 6, source);
    auto a = m.vga().DacColour(20), b = m.vga().DacColour(21);
    EXPECT_EQ((std::array<std::uint8_t, 6>{a[0], a[1], a[2], b[0], b[1], b[2]}), c.dac)
        << "level " << int{c.level};
  }
}

// 143 bytes: 47 whole colours; the 48th keeps its value, its two components wait in the
// DAC for a third.
TEST_F(AccessLayer, DacBlockOf143Bytes) {
  p.vga.SetGraphicsMode();
  std::vector<std::uint8_t> source(143, 33);
  auto before = m.vga().DacColour(48);
  p.vga.SetDacBlock(1, 143, source);
  EXPECT_EQ(m.vga().DacColour(1), (std::array<std::uint8_t, 3>{33, 33, 33}));
  EXPECT_EQ(m.vga().DacColour(47), (std::array<std::uint8_t, 3>{33, 33, 33}));
  EXPECT_EQ(m.vga().DacColour(48), before);
  m.Out(0x3C9, 7);
  EXPECT_EQ(m.vga().DacColour(48), (std::array<std::uint8_t, 3>{33, 33, 7}));
}

TEST_F(AccessLayer, FadeOutTextColoursEndsBlackAfter64Frames) {
  auto white = m.vga().DacColour(0x3F);
  ASSERT_EQ(white[0], 63);
  std::int64_t start = Vga::BeamAt(m.Now()).frame;
  p.vga.FadeOutTextColours();
  std::int64_t frames = Vga::BeamAt(m.Now()).frame - start;
  EXPECT_GE(frames, 64);
  EXPECT_LE(frames, 66);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(m.vga().DacColour(static_cast<std::uint8_t>(i)), (std::array<std::uint8_t, 3>{}));
}

// After the end of a retrace, WaitLines(n) returns at the start of displayed line n.
TEST_F(AccessLayer, WaitLinesReturnsAtTheNextDisplayedLine) {
  struct Case {
    std::uint16_t n;
    int line;
    int frames_on;
  } cases[] = {{1, 1, 1}, {2, 2, 1}, {283, 283, 1}, {319, 319, 1}, {400, 0, 2}};
  for (const Case& c : cases) {
    p.vga.WaitRetraceEnd();
    std::int64_t frame = Vga::BeamAt(m.Now()).frame;
    p.vga.WaitLines(c.n);
    Vga::Beam b = Vga::BeamAt(m.Now());
    EXPECT_EQ(b.frame, frame + c.frames_on) << c.n;
    EXPECT_EQ(b.line, c.line) << c.n;
    EXPECT_LT(b.dot, 26) << c.n;  // within one read of the edge
  }
}

// The raster calibration's measurement: timer counts (two per clock) from the end of
// the retrace to the return of WaitLines(319): 35 lines of the old frame and 319 of the
// new one.
TEST_F(AccessLayer, CalibrationDistanceToLine319) {
  p.vga.WaitRetraceStart();
  p.vga.DisableInterrupts();
  m.WaitPort(0x3DA, 0x08, 0);
  p.vga.ResetTimerRate();
  p.vga.EnableInterrupts();
  p.vga.WaitLines(319);
  m.Out(0x43, 0x00);
  int low = m.In(0x40);
  int high = m.In(0x40);
  int e = 0xFFFF - (low | (high << 8));
  double expected = 2.0 * 354 * 800 / 25.175e6 * 1193181.67;
  RecordProperty("E", e);
  EXPECT_NEAR(e, expected, 40.0);  // about 26845; a few port accesses of slack
}

TEST_F(AccessLayer, ReadKeyHandsOutAnExtendedKeyInTwoCalls) {
  for (int code : {0xE0, 0x48, 0xE0, 0xC8, 0x1E, 0x9E})  // Up, then A
    m.kbc().Send(static_cast<std::uint8_t>(code));
  m.Spend(platform::Millis(20));
  EXPECT_EQ(p.vga.ReadKey(), 0);
  EXPECT_TRUE(p.vga.KeyPressed());
  EXPECT_EQ(p.vga.ReadKey(), 0x48);
  // The scan code came from PendingKey: the A is still in the BIOS buffer.
  ASSERT_TRUE(m.bios().PeekKey().has_value());
  EXPECT_EQ(*m.bios().PeekKey() & 0xFF, 'a');
  EXPECT_EQ(p.vga.ReadKey(), 'a');
  EXPECT_FALSE(p.vga.KeyPressed());
}

// Requests in paragraphs: bytes div 16, one more for a remainder. DOS places consecutive
// blocks one after another, each behind a one-paragraph header.
TEST_F(AccessLayer, AllocBytesRoundsUpToParagraphs) {
  struct Case {
    std::uint16_t bytes;
    std::uint16_t paragraphs;
  } cases[] = {{64000, 4000}, {54000, 3375}, {17, 2}, {16, 1}, {1, 1}};
  for (const Case& c : cases) {
    std::uint16_t a = p.vga.AllocBytes(c.bytes);
    std::uint16_t b = p.vga.AllocParagraphs(1);
    ASSERT_NE(a, VgaLayer::AllocFailed);
    EXPECT_EQ(b - a, c.paragraphs + 1) << c.bytes;
    p.vga.FreeBlock(b);
    p.vga.FreeBlock(a);
  }
  std::uint32_t largest = p.vga.LargestFreeBlock();
  EXPECT_EQ(largest % 16, 0u);
  EXPECT_EQ(p.vga.AllocParagraphs(static_cast<std::uint16_t>(largest / 16 + 1)),
            VgaLayer::AllocFailed);
  std::uint16_t all = p.vga.AllocParagraphs(static_cast<std::uint16_t>(largest / 16));
  EXPECT_NE(all, VgaLayer::AllocFailed);
  EXPECT_EQ(p.vga.LargestFreeBlock(), 0u);
}

TEST_F(AccessLayer, VectorsAndInterruptFlag) {
  platform::FarPtr handler{0x1234, 0x5678};
  p.vga.DisableInterrupts();
  p.vga.SetVector(0x66, handler);
  EXPECT_TRUE(m.InterruptsEnabled());  // SetVector ends with interrupts on
  EXPECT_EQ(p.vga.GetVector(0x66), handler);
  EXPECT_EQ(m.mem().Read16(0, 0x66 * 4), 0x5678);
  EXPECT_EQ(m.mem().Read16(0, 0x66 * 4 + 2), 0x1234);
}

TEST(AccessLayerCpu, IsAtClassCpu) {
  struct Case {
    platform::CpuClass cpu;
    bool at_class;
  } cases[] = {{platform::CpuClass::k8086, false},
               {platform::CpuClass::k80286, true},
               {platform::CpuClass::k80386, true},
               {platform::CpuClass::k80486, true}};
  for (const Case& c : cases) {
    platform::MachineConfig config;
    config.cpu = c.cpu;
    Machine m(config);
    Program p(m);
    EXPECT_EQ(p.vga.IsAtClassCpu(), c.at_class);
  }
}

TEST_F(AccessLayer, PicMaskHelpers) {
  m.Out(0x21, 0xB8);
  p.vga.SavePicMask();
  p.vga.UnmaskKeyboardIrq();
  p.vga.MaskKeyboardIrq();
  EXPECT_EQ(m.pic().Imr(), 0xBA);
  p.vga.UnmaskKeyboardIrq();
  EXPECT_EQ(m.pic().Imr(), 0xB8);
  m.Out(0x21, 0xFF);
  p.vga.RestorePicMask();
  EXPECT_EQ(m.pic().Imr(), 0xB8);
}

// Planar clear reaches all four planes; chained addressing after it is the mode's own.
TEST_F(AccessLayer, ClearVideoMemoryWithPlanarAddressing) {
  p.vga.SetGraphicsMode();
  p.vga.SelectPlanarAddressing();
  p.vga.SelectAllPlanes();
  m.mem().Write8(0xA000, 0xFFFF, 9);
  p.vga.ClearVideoMemory();
  for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(m.vga().PlaneByte(plane, 0xFFFF), 0);
  p.vga.SelectChainedAddressing();
  EXPECT_EQ(m.vga().SeqReg(0x04), 0x0E);
  EXPECT_EQ(m.vga().CrtcReg(0x14), 0x40);
  EXPECT_EQ(m.vga().CrtcReg(0x17), 0xA3);
}

}  // namespace
}  // namespace qor::vgatest
