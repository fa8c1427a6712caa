// The 8237 DMA controller (placeholder until the controller model lands).
#pragma once

#include <cstdint>

#include "platform/bus.h"

namespace qor::platform {

class Machine;

class Dma : public PortDevice {
 public:
  explicit Dma(Machine& m);
  ~Dma() override;
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

 private:
  Machine& m_;
};

}  // namespace qor::platform
