// The master 8259 interrupt controller as the BIOS leaves it: vector base 8, fully
// nested priority (line 0 highest), edge-triggered requests, non-specific end of
// interrupt. Port 0x20: commands (0x20 = EOI; OCW3 selects IRR or ISR for reads),
// port 0x21: the mask register.
#pragma once

#include <cstdint>

#include "platform/bus.h"

namespace qor::platform {

class Pic : public PortDevice {
 public:
  static constexpr std::uint8_t kVectorBase = 8;

  // A device's request line rising: latches the request.
  void Raise(int line) { irr_ |= static_cast<std::uint8_t>(1u << line); }
  // Withdraws a request that has not been acknowledged yet.
  void Lower(int line) { irr_ &= static_cast<std::uint8_t>(~(1u << line)); }

  // The line the processor would take now, or -1: the highest-priority requested,
  // unmasked line above every line in service.
  int Pending() const;
  // Whether any unmasked line is requested (Pending may still say -1, for a line in
  // service of higher priority).
  bool Requested() const { return (irr_ & ~imr_) != 0; }
  // Acknowledge cycle: moves the line from request to in service, returns its vector.
  std::uint8_t Acknowledge(int line);

  std::uint8_t Irr() const { return irr_; }
  std::uint8_t Isr() const { return isr_; }
  std::uint8_t Imr() const { return imr_; }
  void SetImr(std::uint8_t m) { imr_ = m; }

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

 private:
  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade, FDC, COM open
  bool read_isr_ = false;
  int init_step_ = 0;
};

}  // namespace qor::platform
