#include "platform/keyboard_controller.h"

namespace qor::platform {

void KeyboardController::Send(std::uint8_t scan) {
  queue_.push_back(scan);
  if (!full_ && !move_armed_) MoveIn();
}

void KeyboardController::MoveIn() {
  move_armed_ = false;
  if (queue_.empty()) return;
  data_ = queue_.front();
  queue_.pop_front();
  full_ = true;
  irq_();
}

std::uint8_t KeyboardController::In(std::uint16_t port) {
  if (port == 0x60) {
    if (full_) {
      full_ = false;
      if (!queue_.empty() && !move_armed_) {
        move_armed_ = true;
        sched_.After(kNextByteDelay, [this] { MoveIn(); });
      }
    }
    return data_;
  }
  if (port == 0x64) return full_ ? 0x1D : 0x1C;  // bit 0: output buffer full; system flag set
  return 0xFF;
}

void KeyboardController::Out(std::uint16_t, std::uint8_t) {}

}  // namespace qor::platform
