#include <gtest/gtest.h>

#include "platform/machine.h"

namespace qor::platform {
namespace {

TEST(Pic, DeliversHighestPriorityUnmaskedLineAboveInService) {
  struct Case {
    std::uint8_t irr, imr, isr;
    int pending;
  };
  const Case cases[] = {
      {0x00, 0x00, 0x00, -1},  // nothing requested
      {0x81, 0x00, 0x00, 0},   // line 0 beats line 7
      {0x81, 0x01, 0x00, 7},   // masked line 0 skipped
      {0x20, 0x00, 0x08, -1},  // line 3 in service blocks line 5
      {0x04, 0x00, 0x08, 2},   // line 2 preempts line 3 in service
  };
  for (const Case& c : cases) {
    Pic pic;
    pic.SetImr(c.imr);
    for (int l = 0; l < 8; ++l) {
      if (c.irr & (1 << l)) pic.Raise(l);
    }
    for (int l = 0; l < 8; ++l) {
      if (c.isr & (1 << l)) pic.Acknowledge(l);
    }
    // Acknowledging moved isr lines out of irr; put requests back where both were set.
    for (int l = 0; l < 8; ++l) {
      if ((c.irr & c.isr) & (1 << l)) pic.Raise(l);
    }
    EXPECT_EQ(pic.Pending(), c.pending) << int(c.irr) << " " << int(c.imr) << " " << int(c.isr);
  }
}

TEST(Pic, NonSpecificEoiClearsHighestInService) {
  Pic pic;
  pic.SetImr(0);
  pic.Raise(5);
  EXPECT_EQ(pic.Acknowledge(5), 13);
  pic.Raise(1);
  pic.Acknowledge(1);
  EXPECT_EQ(pic.Isr(), 0x22);
  pic.Out(0x20, 0x20);
  EXPECT_EQ(pic.Isr(), 0x20);
  pic.Out(0x20, 0x20);
  EXPECT_EQ(pic.Isr(), 0x00);
}

TEST(Pit, Mode3CountsDownByTwoAndInterruptsOncePerPeriod) {
  Machine m;
  int ticks = 0;
  m.SetVectorRaw(8, m.RegisterHandler([&] {
    ++ticks;
    m.Out(0x20, 0x20);
  }));
  m.Out(0x21, 0xFE);
  m.Out(0x43, 0x36);
  m.Out(0x40, 0x10);
  m.Out(0x40, 0x27);  // 10000 clocks
  Time loaded = m.Now();
  m.Out(0x43, 0x00);  // latch
  std::uint16_t c = m.In(0x40);
  c = static_cast<std::uint16_t>(c | (m.In(0x40) << 8));
  // A couple of bus cycles after the load: just below 10000, even.
  EXPECT_LE(c, 10000);
  EXPECT_GE(c, 9990);
  EXPECT_EQ(c % 2, 0);
  m.Spend(TimeOfPitClock(PitClocksAt(loaded) + 10000 * 5) - m.Now() + Micros(5));
  EXPECT_EQ(ticks, 5);
}

TEST(Pit, CalibrationReadsElapsedCountsFromFreshStart) {
  Machine m;
  m.Out(0x21, 0xFF);
  m.Out(0x43, 0x36);
  m.Out(0x40, 0);
  m.Out(0x40, 0);
  Time start = m.Now();
  m.Spend(Micros(10000));
  m.Out(0x43, 0x00);
  std::uint16_t c = m.In(0x40);
  c = static_cast<std::uint16_t>(c | (m.In(0x40) << 8));
  std::int64_t clocks = PitClocksAt(m.Now()) - PitClocksAt(start);
  std::uint16_t e = static_cast<std::uint16_t>(0xFFFF - c);
  EXPECT_NEAR(static_cast<double>(e), static_cast<double>(2 * clocks), 8.0);
}

TEST(Machine, InterruptsWaitForTheFlagAndArriveBetweenOperations) {
  Machine m;
  std::vector<int> order;
  m.SetVectorRaw(0x0D, m.RegisterHandler([&] {
    order.push_back(5);
    m.Out(0x20, 0x20);
  }));
  m.SetVectorRaw(0x0B, m.RegisterHandler([&] {
    order.push_back(3);
    m.Out(0x20, 0x20);
  }));
  m.Out(0x21, 0x00);
  m.Cli();
  m.pic().Raise(5);
  m.pic().Raise(3);
  m.In(0x21);
  EXPECT_TRUE(order.empty());
  m.Sti();
  EXPECT_EQ(order, (std::vector<int>{3, 5}));
}

// A scope takes back the handlers registered while it lived and no others: the BIOS's,
// registered before, stay.
TEST(Machine, HandlersGoWithTheScopeTheyWereRegisteredIn) {
  Machine m;
  std::vector<int> calls;
  const FarPtr before = m.RegisterHandler([&] { calls.push_back(1); });
  FarPtr inside;
  {
    HandlerScope scope(m);
    inside = m.RegisterHandler([&] { calls.push_back(2); });
    m.CallFar(inside);
  }
  m.CallFar(inside);
  m.CallFar(before);
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
}

TEST(Machine, FlagsBits12To15ByProcessorClass) {
  for (auto [cpu, at] : {std::pair{CpuClass::k8086, false}, std::pair{CpuClass::k80286, true},
                         std::pair{CpuClass::k80386, true}, std::pair{CpuClass::k80486, true}}) {
    MachineConfig cfg;
    cfg.cpu = cpu;
    Machine m(cfg);
    m.WriteFlags(static_cast<std::uint16_t>(m.ReadFlags() & 0x0FFF));
    bool all_set = (m.ReadFlags() & 0xF000) == 0xF000;
    EXPECT_EQ(!all_set, at);
  }
}

TEST(KeyboardController, PrefixedKeyShowsBothBytesInTurnAndKeepsLast) {
  Machine m;
  m.Out(0x21, 0xFF);
  m.kbc().Send(0xE0);
  m.kbc().Send(0x53);
  EXPECT_EQ(m.In(0x60), 0xE0);
  EXPECT_EQ(m.In(0x60), 0xE0);  // next byte arrives a little later
  m.Spend(KeyboardController::kNextByteDelay);
  EXPECT_EQ(m.In(0x60), 0x53);
  m.Spend(Millis(5));
  EXPECT_EQ(m.In(0x60), 0x53);  // port keeps the last byte
}

}  // namespace
}  // namespace qor::platform
