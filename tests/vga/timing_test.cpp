// The beam's timing and input status 1 as wait loops see it.
#include <gtest/gtest.h>

#include "platform/pit.h"
#include "tests/vga/frame_capture.h"

namespace qor::vgatest {
namespace {

TEST(VgaTiming, FrameRateAndFrameStarts) {
  // 449 lines of 800 dots at 25.175 MHz: 70.086 Hz, 17024 timer clocks per frame.
  EXPECT_NEAR(platform::kPicosPerSecond / static_cast<double>(Vga::FrameStart(1)), 70.086, 0.001);
  EXPECT_EQ(platform::PitClocksAt(Vga::FrameStart(1)), 17024);
  EXPECT_EQ(Vga::FrameStart(0), 0);
  // Exact, without drift: frame 70086 starts 1000 s (within a frame) after power-on.
  Time t = Vga::FrameStart(70086);
  EXPECT_NEAR(static_cast<double>(t) / platform::kPicosPerSecond, 1000.0, 0.015);
  Vga::Beam b = Vga::BeamAt(t);
  EXPECT_EQ(b.frame, 70086);
  EXPECT_EQ(b.line, 0);
  EXPECT_EQ(b.dot, 0);
  b = Vga::BeamAt(t - 1);
  EXPECT_EQ(b.frame, 70085);
  EXPECT_EQ(b.line, 448);
  EXPECT_EQ(b.dot, 799);
}

TEST(VgaTiming, StatusBitsFollowTheBeam) {
  struct Case {
    int line, dot;
    std::uint8_t bits;  // bit 0 display disabled, bit 3 vertical retrace
  } cases[] = {
      {0, 0, 0x00},     {0, 639, 0x00},   {0, 640, 0x01},   {0, 799, 0x01},   {1, 0, 0x00},
      {399, 639, 0x00}, {399, 640, 0x01}, {400, 0, 0x01},   {411, 799, 0x01}, {412, 0, 0x09},
      {413, 799, 0x09}, {414, 0, 0x01},   {448, 799, 0x01},
  };
  for (const Case& c : cases) {
    Machine m;
    RunTo(m, 3, c.line, c.dot);
    EXPECT_EQ(m.vga().In(0x3DA), c.bits) << "line " << c.line << " dot " << c.dot;
  }
}

// NextChange must name the first instant at which the status differs, so that the
// wait loop's fast path skips no edge.
TEST(VgaTiming, NextChangeIsTheNextEdge) {
  Machine m;
  Vga& vga = m.vga();
  Time step = 7'777'777;  // walks through lines and frames at odd phases
  for (Time t = Vga::FrameStart(2); t < Vga::FrameStart(4); t += step) {
    m.sched().AdvanceTo(t);
    t = m.Now();  // the last edge may lie beyond the step
    std::uint8_t now = vga.In(0x3DA);
    Time next = vga.NextChange(0x3DA, t);
    ASSERT_GT(next, t);
    m.sched().AdvanceTo(next - 1);
    ASSERT_EQ(vga.In(0x3DA), now) << "changed before " << next;
    m.sched().AdvanceTo(next);
    ASSERT_NE(vga.In(0x3DA), now) << "no change at " << next;
  }
}

TEST(VgaTiming, WaitPortLandsOnTheEdge) {
  Machine m;
  RunTo(m, 1, 100, 5);
  m.WaitPort(0x3DA, 0x08, 0x08);  // retrace start
  Vga::Beam b = Vga::BeamAt(m.Now());
  EXPECT_EQ(b.line, 412);
  EXPECT_LT(b.dot, 26);  // one read (1 us, 25 dots) after the edge at most
  m.WaitPort(0x3DA, 0x08, 0x00);
  b = Vga::BeamAt(m.Now());
  EXPECT_EQ(b.line, 414);
  EXPECT_LT(b.dot, 26);
}

}  // namespace
}  // namespace qor::vgatest
