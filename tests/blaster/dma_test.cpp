#include "platform/dma.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "tests/blaster/rig.h"

namespace qor::platform {
namespace {

void FillRam(Machine& m, std::uint32_t at, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) m.mem().Ram()[at + i] = static_cast<std::uint8_t>(i + 1);
}

TEST(Dma, MovesCountPlusOneBytesThenMasksAtTerminalCount) {
  struct Case {
    std::uint32_t physical;
    std::uint16_t count;
    std::uint32_t ask;
    std::uint32_t moved;
  };
  const Case cases[] = {
      {0x12340, 0, 5, 1},     // count 0: one byte
      {0x12340, 9, 20, 10},   // count N - 1: N bytes
      {0x12340, 9, 4, 4},     // a partial pull leaves the rest
      {0x3FFF0, 15, 16, 16},  // ends exactly at the page's last byte
  };
  for (const Case& c : cases) {
    Machine m(rig::WithCard(BlasterModel::kNone));
    FillRam(m, c.physical, 32);
    rig::ProgramChannel1(m, c.physical, c.count);
    std::vector<std::uint8_t> out(c.ask);
    EXPECT_EQ(m.dma().Read(1, out), c.moved) << c.count;
    for (std::uint32_t i = 0; i < c.moved; ++i) EXPECT_EQ(out[i], i + 1);
    bool done = c.moved == std::uint32_t{c.count} + 1;
    EXPECT_EQ(m.dma().Masked(1), done);
    EXPECT_EQ(m.In(0x08) & 0x02, done ? 0x02 : 0x00) << "terminal count in status";
    EXPECT_EQ(m.In(0x08), 0) << "status read clears it";
  }
}

TEST(Dma, AddressWrapsInsideItsPageAndThePageStays) {
  Machine m(rig::WithCard(BlasterModel::kNone));
  m.mem().Ram()[0x2FFFE] = 0xA1;
  m.mem().Ram()[0x2FFFF] = 0xA2;
  m.mem().Ram()[0x20000] = 0xB1;  // same page, offset 0
  m.mem().Ram()[0x30000] = 0xC1;  // next page: must not be read
  rig::ProgramChannel1(m, 0x2FFFE, 2);
  std::vector<std::uint8_t> out(3);
  ASSERT_EQ(m.dma().Read(1, out), 3u);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xA1, 0xA2, 0xB1}));
  EXPECT_EQ(m.dma().Page(1), 0x02);
  EXPECT_EQ(m.dma().CurrentAddress(1), 0x0001);
}

TEST(Dma, MovesNothingWhileMaskedOrNotAMemoryRead) {
  Machine m(rig::WithCard(BlasterModel::kNone));
  std::vector<std::uint8_t> out(4);
  EXPECT_EQ(m.dma().Read(1, out), 0u) << "masked at power-on";
  rig::ProgramChannel1(m, 0x10000, 3, 0x45);  // device to memory
  EXPECT_EQ(m.dma().Read(1, out), 0u);
  rig::ProgramChannel1(m, 0x10000, 3);
  m.Out(0x0A, 5);
  EXPECT_EQ(m.dma().Read(1, out), 0u);
  m.Out(0x0A, 1);
  EXPECT_EQ(m.dma().Read(1, out), 4u);
}

TEST(Dma, RegistersReadBackThroughTheFlipFlop) {
  Machine m(rig::WithCard(BlasterModel::kNone));
  rig::ProgramChannel1(m, 0x51234, 0x0100);
  std::vector<std::uint8_t> out(0x10);
  m.dma().Read(1, out);
  m.Out(0x0C, 0);
  std::uint16_t address = m.In(0x02);
  address = static_cast<std::uint16_t>(address | (m.In(0x02) << 8));
  std::uint16_t count = m.In(0x03);
  count = static_cast<std::uint16_t>(count | (m.In(0x03) << 8));
  EXPECT_EQ(address, 0x1244);
  EXPECT_EQ(count, 0x00F0);
  EXPECT_EQ(m.In(0x83), 0x05);
}

TEST(Dma, AutoInitialisationReloadsInsteadOfMasking) {
  Machine m(rig::WithCard(BlasterModel::kNone));
  FillRam(m, 0x10000, 4);
  rig::ProgramChannel1(m, 0x10000, 1, 0x59);
  std::vector<std::uint8_t> out(5);
  ASSERT_EQ(m.dma().Read(1, out), 5u);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 1, 2, 1}));
  EXPECT_FALSE(m.dma().Masked(1));
}

}  // namespace
}  // namespace qor::platform
