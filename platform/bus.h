// The I/O port bus: devices register handlers for port ranges. An unmapped port reads
// 0xFF and ignores writes. Time and interrupts are the machine's business (machine.h);
// the bus only routes.
#pragma once

#include <array>
#include <cstdint>

#include "platform/time.h"

namespace qor::platform {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual std::uint8_t In(std::uint16_t port) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
  // The earliest time after `now` at which a read of `port` may answer differently,
  // if nothing is written in between. Lets wait loops skip reads that could not
  // change; the default says "any time".
  virtual Time NextChange(std::uint16_t /*port*/, Time now) { return now; }
};

class Bus {
 public:
  static constexpr std::size_t kPorts = 0x10000;

  Bus() { handlers_.fill(nullptr); }

  void Map(std::uint16_t first, std::uint16_t last, PortDevice* device) {
    for (std::uint32_t p = first; p <= last; ++p) handlers_[p] = device;
  }
  void Unmap(std::uint16_t first, std::uint16_t last) { Map(first, last, nullptr); }
  PortDevice* DeviceAt(std::uint16_t port) const { return handlers_[port]; }

  std::uint8_t In(std::uint16_t port) {
    PortDevice* d = handlers_[port];
    return d ? d->In(port) : 0xFF;
  }
  void Out(std::uint16_t port, std::uint8_t v) {
    if (PortDevice* d = handlers_[port]) d->Out(port, v);
  }

 private:
  std::array<PortDevice*, kPorts> handlers_;
};

}  // namespace qor::platform
