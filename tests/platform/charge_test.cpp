// The processor's time: charged work moves the clock by its clocks at the processor's
// rate, interrupts fall due inside a long charge and are taken there, video memory
// costs its bus cycles, a memory manager's virtual-8086 mode its traps, and the meter
// tells each frame's share of work.
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"
#include "platform/vga.h"

namespace qor::platform {
namespace {

constexpr std::uint8_t kLine = 3;  // a line nothing else uses

MachineConfig Cpu(CpuClass c, int mhz, bool ems = false) {
  MachineConfig config;
  config.cpu = c;
  config.cpu_mhz = mhz;
  config.ems = ems;
  return config;
}

// A handler on line 3 that notes when it starts and makes one port access of its own
// besides its end of interrupt.
struct Handler {
  explicit Handler(Machine& machine) : m(machine) {
    m.SetVectorRaw(8 + kLine, m.RegisterHandler([this] {
      starts.push_back(m.Now());
      m.In(0x61);
      m.Out(0x20, 0x20);
    }));
    m.Out(0x21, static_cast<std::uint8_t>(0xFF & ~(1u << kLine)));  // only line 3
  }
  Machine& m;
  std::vector<Time> starts;
};

// A 286 at 10 MHz: a clock is 100 ns.
constexpr Time kClock = 100'000;

TEST(Charge, InterruptsAreTakenInsideALongChargeAtTheirTimeAndTheWorkGoesOn) {
  Machine m(Cpu(CpuClass::k80286, 10));
  Handler h(m);
  const Time entry = m.ClocksOf(Work::kInterrupt) * kClock;
  ASSERT_EQ(entry, 112 * kClock);
  const Time handler_time = entry + 2 * kPortCost;  // its In and its end of interrupt
  const Time start = m.Now();
  const Time due[] = {start + Millis(2), start + Millis(5) + 30'000};  // between clocks too
  for (Time t : due) m.sched().At(t, [&m] { m.pic().Raise(kLine); });

  m.ChargeClocks(100'000);  // 10 ms of work

  ASSERT_EQ(h.starts.size(), 2u);
  EXPECT_EQ(h.starts[0], due[0] + entry);
  EXPECT_EQ(h.starts[1], due[1] + entry);
  EXPECT_EQ(m.Now(), start + Millis(10) + 2 * handler_time);
}

TEST(Charge, WithInterruptsOffTheRequestWaitsForTheChargesEnd) {
  Machine m(Cpu(CpuClass::k80286, 10));
  Handler h(m);
  const Time start = m.Now();
  m.sched().At(start + Millis(1), [&m] { m.pic().Raise(kLine); });
  m.Cli();
  m.ChargeClocks(50'000);  // 5 ms
  EXPECT_TRUE(h.starts.empty());
  EXPECT_EQ(m.Now(), start + Millis(5));
  m.Sti();
  ASSERT_EQ(h.starts.size(), 1u);
  EXPECT_EQ(h.starts[0], start + Millis(5) + m.ClocksOf(Work::kInterrupt) * kClock);
}

TEST(Charge, ClocksBecomeTimeExactlyAtEveryRate) {
  struct Case {
    CpuClass cpu;
    int mhz;
    std::int64_t clocks;  // charged one at a time
    Time total;
  };
  const Case cases[] = {
      {CpuClass::k80386, 33, 33, Micros(1)},  // 30303.03 ps each, no drift
      {CpuClass::k80486, 66, 66'000, Millis(1)},
      {CpuClass::k80286, 7, 7 * 1000, Millis(1)},
      {CpuClass::k80486, 200, 1, 5'000},
  };
  for (const Case& c : cases) {
    Machine m(Cpu(c.cpu, c.mhz));
    m.Out(0x21, 0xFF);
    const Time start = m.Now();
    for (std::int64_t i = 0; i < c.clocks; ++i) m.ChargeClocks(1);
    EXPECT_EQ(m.Now() - start, c.total) << c.mhz;
  }
  // A class alone runs at its usual clock; the default machine is a 386 at 33 MHz.
  EXPECT_EQ(Machine(Cpu(CpuClass::k80286, 0)).CpuMhz(), 12);
  EXPECT_EQ(Machine(Cpu(CpuClass::k80486, 0)).CpuMhz(), 66);
  Machine standard;
  EXPECT_EQ(standard.Cpu(), CpuClass::k80386);
  EXPECT_EQ(standard.CpuMhz(), 33);
}

TEST(Charge, VideoMemoryCostsItsBusCyclesAtTheNextStepOfTheClock) {
  Machine m(Cpu(CpuClass::k80486, 100));
  m.Out(0x21, 0xFF);
  const Time start = m.Now();
  for (std::uint16_t i = 0; i < 1000; ++i) m.mem().Write8(0xA000, i, 7);
  for (std::uint16_t i = 0; i < 500; ++i) m.mem().Read8(0xB800, i);
  for (std::uint16_t i = 0; i < 500; ++i) m.mem().Peek8(0xB800, i);  // the host looking
  m.mem().Write8(0x2000, 0, 1);  // plain memory is on the processor's side
  EXPECT_EQ(m.Now(), start);
  m.Out(0x80, 0);
  EXPECT_EQ(m.Now(), start + 1500 * kVideoAccessCost + kPortCost);
}

TEST(Charge, AMemoryManagersVirtualModeTrapsGuardedPortsAndReflectsInterrupts) {
  struct Case {
    CpuClass cpu;
    bool ems;
    bool virtual_mode;
  };
  for (const Case& c :
       {Case{CpuClass::k80386, true, true}, Case{CpuClass::k80486, true, true},
        Case{CpuClass::k80386, false, false}, Case{CpuClass::k80286, true, false}}) {
    Machine m(Cpu(c.cpu, 10, c.ems));
    EXPECT_EQ(m.VirtualMode(), c.virtual_mode);
    Handler h(m);
    const Time clock = kClock;  // 10 MHz on every class
    const Time trap = c.virtual_mode ? m.ClocksOf(Work::kV86PortTrap) * clock : 0;
    Time t = m.Now();
    m.Out(0x0A, 5);  // the DMA controller's mask: guarded
    EXPECT_EQ(m.Now() - t, kPortCost + trap);
    t = m.Now();
    m.In(0x3DA);  // the VGA: the manager leaves it alone
    EXPECT_EQ(m.Now() - t, kPortCost);

    t = m.Now();
    m.pic().Raise(kLine);
    m.ChargeClocks(1);
    ASSERT_EQ(h.starts.size(), 1u);
    const Time reflect = c.virtual_mode ? m.ClocksOf(Work::kV86Reflect) * clock : 0;
    EXPECT_EQ(h.starts[0] - t, m.ClocksOf(Work::kInterrupt) * clock + reflect);
  }
}

TEST(CpuMeter, EachFrameCountsWhatTheProgramDidNotWaitForPerStage) {
  Machine m(Cpu(CpuClass::k80286, 10));
  m.Out(0x21, 0xFF);
  auto frame_start = [](std::int64_t k) { return Vga::FrameStart(k); };
  // Wait to frame 2, then: a stage whose frame 2 is half work, half waiting, a frame of
  // work alone (3), and a frame with an interrupt handler's busy wait inside a wait (4).
  m.Spend(frame_start(2) - m.Now());
  m.MarkStage("busy");
  const Time half = (frame_start(3) - frame_start(2)) / 2;
  m.Busy(half);
  m.Spend(frame_start(3) - m.Now());
  m.Busy(frame_start(4) - m.Now());
  m.MarkEvent("mark");
  m.MarkStage("handlers");
  m.SetVectorRaw(8 + kLine, m.RegisterHandler([&m] {
    m.Spend(Millis(3));  // a wait inside a handler keeps the program from its work
    m.Out(0x20, 0x20);
  }));
  m.Out(0x21, static_cast<std::uint8_t>(0xFF & ~(1u << kLine)));
  m.sched().At(frame_start(4) + Millis(1), [&m] { m.pic().Raise(kLine); });
  m.Spend(frame_start(5) - m.Now());
  m.Spend(Micros(10));

  const CpuMeter::Report& r = m.CpuFigures();
  ASSERT_EQ(r.stages.size(), 3u);
  EXPECT_EQ(r.stages[0].name, "start");
  EXPECT_EQ(r.stages[0].frames, 2);
  const CpuMeter::Stage& busy = r.stages[1];
  EXPECT_EQ(busy.frames, 2);
  EXPECT_NEAR(busy.worst, 1.0, 1e-9);
  EXPECT_EQ(busy.worst_frame, 3);
  EXPECT_EQ(busy.full, 1);
  // Frame 2: half of it work, and the two port writes' microseconds.
  EXPECT_NEAR(busy.Mean(), (0.5 + 1.0) / 2, 0.001);
  const CpuMeter::Stage& handlers = r.stages[2];
  EXPECT_EQ(handlers.frames, 1);
  const double frame = static_cast<double>(frame_start(5) - frame_start(4));
  EXPECT_NEAR(handlers.worst, static_cast<double>(Millis(3)) / frame, 0.002);
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].what, "mark");
  EXPECT_EQ(r.events[0].frame, 4);
  EXPECT_EQ(r.events[0].stage, "busy");
}

}  // namespace
}  // namespace qor::platform
