// The 8253 programmable interval timer, channel 0, wired to interrupt line 0.
//
// Its counter is not stepped: the count and the output are computed from the clock
// number at which the counter was last loaded. Writing a control word stops the
// channel until a full count is written; the count then loads and counting starts
// at once. Mode 3 (square wave) counts down by two per clock and completes one
// period of N clocks per cycle, raising line 0 on each rising edge of the output;
// mode 2 (rate generator) counts down by one and pulses once per N clocks.
// A count of 0 stands for 65536.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/bus.h"
#include "platform/scheduler.h"

namespace qor::platform {

class Pit : public PortDevice {
 public:
  Pit(Scheduler& sched, std::function<void()> irq) : sched_(sched), irq_(std::move(irq)) {}

  // Power-on state as the BIOS leaves it: mode 3, count 65536, running.
  void Reset();

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

  // For tests and tools: the current count value and the period in clocks.
  std::uint16_t CurrentCount() const;
  std::uint32_t Period() const { return period_; }
  int Mode() const { return mode_; }

 private:
  void Load(std::uint32_t period);
  void ArmNext();

  Scheduler& sched_;
  std::function<void()> irq_;

  int mode_ = 3;
  int access_ = 3;  // 1 = low byte, 2 = high byte, 3 = low then high
  bool write_high_next_ = false;
  bool read_high_next_ = false;
  std::uint8_t low_written_ = 0;
  bool running_ = false;
  std::uint32_t period_ = 65536;
  std::int64_t load_clock_ = 0;  // clock number at which the count was loaded
  std::int64_t next_edge_ = 0;   // clock number of the next interrupt
  Scheduler::EventId event_ = 0;
  bool latched_ = false;
  std::uint16_t latch_ = 0;
};

}  // namespace qor::platform
