// CPU access to the four planes: chain-4 and planar addressing, writes and reads.
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "tests/vga/frame_capture.h"

namespace qor::vgatest {
namespace {

void Seq(Machine& m, std::uint8_t index, std::uint8_t value) {
  m.OutW(0x3C4, static_cast<std::uint16_t>(index | (value << 8)));
}
void ReadMap(Machine& m, std::uint8_t plane) {
  m.OutW(0x3CE, static_cast<std::uint16_t>(0x04 | (plane << 8)));
}

TEST(VgaMemory, WritesLandWhereTheAddressingSays) {
  struct Write {
    bool chained;
    std::uint8_t map_mask;
    std::uint16_t offset;
    std::uint8_t value;
  };
  struct Landing {
    int plane;
    std::uint16_t address;
    std::uint8_t value;
  };
  struct Case {
    Write write;
    std::vector<Landing> expect;
  } cases[] = {
      // chain-4: plane = offset mod 4, address = offset div 4, whatever the map mask
      {{true, 0x0F, 0x1235, 0xAB}, {{1, 0x048D, 0xAB}, {0, 0x048D, 0}, {1, 0x1235, 0}}},
      {{true, 0x01, 0xFFFF, 0x5A}, {{3, 0x3FFF, 0x5A}, {0, 0x3FFF, 0}}},
      // planar: address = offset in every plane of the mask
      {{false, 0x05, 0x0010, 0x77}, {{0, 0x10, 0x77}, {1, 0x10, 0}, {2, 0x10, 0x77}, {3, 0x10, 0}}},
      {{false, 0xFF, 0xFFFE, 0x11}, {{0, 0xFFFE, 0x11}, {1, 0xFFFE, 0x11}, {3, 0xFFFE, 0x11}}},
      {{false, 0x00, 0x0020, 0x99}, {{0, 0x20, 0}, {1, 0x20, 0}, {2, 0x20, 0}, {3, 0x20, 0}}},
  };
  for (const Case& c : cases) {
    Machine m;
    m.bios().SetVideoMode(0x13);
    Seq(m, 0x04, c.write.chained ? 0x0E : 0x06);
    Seq(m, 0x02, c.write.map_mask);
    m.mem().Write8(0xA000, c.write.offset, c.write.value);
    for (const Landing& l : c.expect)
      EXPECT_EQ(m.vga().PlaneByte(l.plane, l.address), l.value)
          << "offset " << c.write.offset << " plane " << l.plane << " address " << l.address;
  }
}

TEST(VgaMemory, ReadsComeFromTheSamePlaces) {
  Machine m;
  m.bios().SetVideoMode(0x13);  // chained
  for (std::uint16_t a = 0; a < 16; ++a)
    m.mem().Write8(0xA000, a, static_cast<std::uint8_t>(0x40 + a));
  // Chain-4 reads back what chain-4 wrote.
  for (std::uint16_t a = 0; a < 16; ++a) EXPECT_EQ(m.mem().Read8(0xA000, a), 0x40 + a);
  // Planar reads take plane address q from the Read Map Select plane: offset 4q + p.
  Seq(m, 0x04, 0x06);
  struct Case {
    std::uint8_t plane;
    std::uint16_t offset;
    std::uint8_t value;
  } cases[] = {{0, 0, 0x40}, {1, 0, 0x41}, {3, 2, 0x4B}, {2, 3, 0x4E}, {0, 4, 0x00}};
  for (const Case& c : cases) {
    ReadMap(m, c.plane);
    EXPECT_EQ(m.mem().Read8(0xA000, c.offset), c.value) << "plane " << int{c.plane};
  }
}

TEST(VgaMemory, ModeSetClearsItsMemory) {
  Machine m;
  m.mem().Write8(0xB800, 0, 'X');
  m.bios().SetVideoMode(0x13);
  m.mem().Write8(0xA000, 100, 7);
  EXPECT_EQ(m.vga().Mode(), 0x13);
  m.bios().SetVideoMode(0x13);
  EXPECT_EQ(m.mem().Read8(0xA000, 100), 0);
  m.bios().SetVideoMode(0x03);
  EXPECT_EQ(m.mem().Read16(0xB800, 0), 0x0720);
  EXPECT_EQ(m.mem().Read16(0xB800, 0x7FFE), 0x0720);
}

}  // namespace
}  // namespace qor::vgatest
