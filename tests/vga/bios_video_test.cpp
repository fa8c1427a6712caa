// INT 10h services on the card: mode set, cursor shape and position, display combination.
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "tests/vga/frame_capture.h"

namespace qor::vgatest {
namespace {

TEST(BiosVideo, CursorShapes) {
  struct Case {
    std::uint16_t cx;
    std::uint8_t mode;
    std::uint8_t start, end;  // CRTC 0x0A, 0x0B
  } cases[] = {
      {0x2000, 0x03, 0x20, 0x00},  // hidden
      {0x0010, 0x03, 0x00, 0x10},  // block: to the bottom of the cell
      {0x0607, 0x03, 0x0D, 0x0E},  // CGA underline -> the 16-line cell's underline
      {0x0707, 0x03, 0x0E, 0x0E}, {0x0003, 0x03, 0x00, 0x07},  // upper half, scaled
      {0x0D0E, 0x03, 0x0D, 0x0E},                              // already for 16 lines
      {0x0607, 0x13, 0x06, 0x07},                              // no translation outside text mode
  };
  for (const Case& c : cases) {
    Machine m;
    m.bios().SetVideoMode(c.mode);
    m.bios().SetCursorShape(c.cx);
    EXPECT_EQ(m.vga().CrtcReg(0x0A), c.start) << std::hex << c.cx;
    EXPECT_EQ(m.vga().CrtcReg(0x0B), c.end) << std::hex << c.cx;
    EXPECT_EQ(m.mem().Read16(platform::Bios::kDataSegment, 0x60), c.cx);
  }
}

TEST(BiosVideo, CursorPositionInDataAreaAndCrtc) {
  Machine m;
  m.bios().SetCursorPosition(24, 79);
  EXPECT_EQ(m.bios().CursorRow(), 24);
  EXPECT_EQ(m.bios().CursorColumn(), 79);
  EXPECT_EQ(m.mem().Read8(platform::Bios::kDataSegment, 0x50), 79);
  EXPECT_EQ(m.mem().Read8(platform::Bios::kDataSegment, 0x51), 24);
  EXPECT_EQ((m.vga().CrtcReg(0x0E) << 8) | m.vga().CrtcReg(0x0F), 24 * 80 + 79);
  m.bios().SetVideoMode(0x03);  // a mode set homes the cursor
  EXPECT_EQ(m.bios().CursorRow(), 0);
}

TEST(BiosVideo, ModesAndDisplayCombination) {
  struct Case {
    bool vga;
    std::uint8_t al, bl;
    std::uint8_t mode_after_13h;
  } cases[] = {{true, 0x1A, 8, 0x13}, {false, 0, 0, 0x03}};
  for (const Case& c : cases) {
    platform::MachineConfig config;
    config.vga = c.vga;
    Machine m(config);
    EXPECT_EQ(m.bios().VideoMode(), 0x03);  // power-on: text mode 3
    auto dcc = m.bios().ReadDisplayCombination();
    EXPECT_EQ(dcc.al, c.al);
    EXPECT_EQ(dcc.bl, c.bl);
    m.bios().SetVideoMode(0x13);
    EXPECT_EQ(m.bios().VideoMode(), c.mode_after_13h);
    EXPECT_EQ(m.mem().Read8(platform::Bios::kDataSegment, 0x49), c.mode_after_13h);
  }
}

// The standard registers the show builds on.
TEST(BiosVideo, Mode13Registers) {
  Machine m;
  m.bios().SetVideoMode(0x13);
  const Vga& v = m.vga();
  EXPECT_EQ(v.SeqReg(0x04), 0x0E);   // chain-4
  EXPECT_EQ(v.CrtcReg(0x09), 0x41);  // two scan lines per row
  EXPECT_EQ(v.CrtcReg(0x13), 40);    // 80 plane addresses per row
  EXPECT_EQ(v.LineCompare(), 0x3FF);
  EXPECT_EQ(v.AttrReg(0x10), 0x41);
  EXPECT_EQ(v.DacColour(15), (std::array<std::uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(v.DacColour(31), (std::array<std::uint8_t, 3>{63, 63, 63}));  // grey ramp end
  EXPECT_EQ(v.DacColour(32), (std::array<std::uint8_t, 3>{0, 0, 63}));    // hue ring start
  EXPECT_EQ(v.DacColour(248), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace qor::vgatest
