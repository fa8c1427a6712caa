// The keyboard controller's output side. Port 0x60 holds the last byte the keyboard
// sent and keeps showing it after it was read; each new byte raises line 1. Bytes that
// arrive while one is waiting queue up; the next moves into port 0x60 a short time
// after the waiting one has been read, so a prefixed key (0xE0, code) shows both bytes
// in turn. Port 0x64 bit 0 tells that an unread byte is waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/bus.h"
#include "platform/scheduler.h"

namespace qor::platform {

class KeyboardController : public PortDevice {
 public:
  // Delay between a read of port 0x60 and the next queued byte moving in.
  static constexpr Time kNextByteDelay = Micros(500);

  KeyboardController(Scheduler& sched, std::function<void()> irq)
      : sched_(sched), irq_(std::move(irq)) {}

  // A byte from the keyboard (a make or break code, or a prefix).
  void Send(std::uint8_t scan);

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

  std::uint8_t Data() const { return data_; }
  bool Full() const { return full_; }
  std::size_t Queued() const { return queue_.size(); }

 private:
  void MoveIn();

  Scheduler& sched_;
  std::function<void()> irq_;
  std::deque<std::uint8_t> queue_;
  std::uint8_t data_ = 0;
  bool full_ = false;
  bool move_armed_ = false;
};

}  // namespace qor::platform
