#include "platform/pic.h"

namespace qor::platform {

int Pic::Pending() const {
  for (int line = 0; line < 8; ++line) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
    if (isr_ & bit) return -1;  // a line of this or higher priority is in service
    if ((irr_ & bit) && !(imr_ & bit)) return line;
  }
  return -1;
}

std::uint8_t Pic::Acknowledge(int line) {
  std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
  irr_ &= static_cast<std::uint8_t>(~bit);
  isr_ |= bit;
  return static_cast<std::uint8_t>(kVectorBase + line);
}

std::uint8_t Pic::In(std::uint16_t port) {
  if (port & 1) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic::Out(std::uint16_t port, std::uint8_t v) {
  if (port & 1) {
    if (init_step_ > 0) {  // ICW2..ICW4 of a re-initialisation: accepted, base stays 8
      if (--init_step_ == 0) imr_ = 0;
      return;
    }
    imr_ = v;
    return;
  }
  if (v & 0x10) {  // ICW1
    init_step_ = (v & 0x01) ? 3 : 2;
    isr_ = irr_ = 0;
    read_isr_ = false;
    return;
  }
  if ((v & 0x18) == 0x08) {  // OCW3
    if (v & 0x02) read_isr_ = (v & 0x01) != 0;
    return;
  }
  // OCW2
  std::uint8_t cmd = v & 0xE0;
  if (cmd == 0x20) {  // non-specific EOI: clears the highest-priority line in service
    for (int line = 0; line < 8; ++line) {
      std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
      if (isr_ & bit) {
        isr_ &= static_cast<std::uint8_t>(~bit);
        break;
      }
    }
  } else if (cmd == 0x60) {  // specific EOI
    isr_ &= static_cast<std::uint8_t>(~(1u << (v & 7)));
  }
}

}  // namespace qor::platform
