#include "platform/pit.h"

namespace qor::platform {

void Pit::Reset() {
  mode_ = 3;
  access_ = 3;
  write_high_next_ = read_high_next_ = latched_ = false;
  Load(65536);
}

void Pit::Load(std::uint32_t period) {
  if (event_) sched_.Cancel(event_);
  event_ = 0;
  period_ = period;
  load_clock_ = PitClocksAt(sched_.Now());
  next_edge_ = load_clock_ + period_;
  running_ = true;
  ArmNext();
}

void Pit::ArmNext() {
  event_ = sched_.At(TimeOfPitClock(next_edge_), [this] {
    event_ = 0;
    next_edge_ += period_;
    ArmNext();
    irq_();
  });
}

std::uint16_t Pit::CurrentCount() const {
  if (!running_) return static_cast<std::uint16_t>(period_);
  std::int64_t elapsed = PitClocksAt(sched_.Now()) - load_clock_;
  std::int64_t phase = elapsed % period_;
  std::int64_t count;
  if (mode_ == 3) {
    std::int64_t half = (period_ + 1) / 2;
    std::int64_t p = phase < half ? phase : phase - half;
    count = static_cast<std::int64_t>(period_ & ~1u) - 2 * p;
    if (count <= 0) count += 65536;
  } else {
    count = period_ - phase;
  }
  return static_cast<std::uint16_t>(count & 0xFFFF);
}

std::uint8_t Pit::In(std::uint16_t port) {
  if (port != 0x40) return 0xFF;
  std::uint16_t v = latched_ ? latch_ : CurrentCount();
  std::uint8_t out;
  if (access_ == 1) {
    out = static_cast<std::uint8_t>(v);
    latched_ = false;
  } else if (access_ == 2) {
    out = static_cast<std::uint8_t>(v >> 8);
    latched_ = false;
  } else if (!read_high_next_) {
    out = static_cast<std::uint8_t>(v);
    read_high_next_ = true;
  } else {
    out = static_cast<std::uint8_t>(v >> 8);
    read_high_next_ = false;
    latched_ = false;
  }
  return out;
}

void Pit::Out(std::uint16_t port, std::uint8_t v) {
  if (port == 0x43) {
    if ((v >> 6) != 0) return;  // only channel 0 is modelled
    int access = (v >> 4) & 3;
    if (access == 0) {  // counter latch command
      if (!latched_) {
        latch_ = CurrentCount();
        latched_ = true;
        read_high_next_ = false;
      }
      return;
    }
    access_ = access;
    mode_ = (v >> 1) & 7;
    if (mode_ > 5) mode_ -= 4;
    write_high_next_ = read_high_next_ = latched_ = false;
    if (event_) sched_.Cancel(event_);
    event_ = 0;
    running_ = false;
    return;
  }
  if (port != 0x40) return;
  std::uint32_t count;
  if (access_ == 1) {
    count = v;
  } else if (access_ == 2) {
    count = std::uint32_t{v} << 8;
  } else if (!write_high_next_) {
    low_written_ = v;
    write_high_next_ = true;
    return;
  } else {
    write_high_next_ = false;
    count = low_written_ | (std::uint32_t{v} << 8);
  }
  Load(count == 0 ? 65536 : count);
}

}  // namespace qor::platform
