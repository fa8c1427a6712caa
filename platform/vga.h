// The VGA card (placeholder until the card model lands): ports 0x3C0..0x3DA and the
// memory window 0xA0000..0xBFFFF.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bus.h"
#include "platform/memory.h"
#include "platform/sinks.h"

namespace qor::platform {

class Machine;

class Vga : public PortDevice, public VideoMemoryPort {
 public:
  explicit Vga(Machine& m);
  ~Vga() override;

  // BIOS mode set with the standard register tables; clears memory.
  void SetMode(std::uint8_t mode);
  std::uint8_t Mode() const { return mode_; }
  void SetFrameSink(FrameSink* sink) { sink_ = sink; }

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t VideoRead(std::uint32_t linear) override;
  void VideoWrite(std::uint32_t linear, std::uint8_t value) override;

 private:
  Machine& m_;
  std::uint8_t mode_ = 3;
  FrameSink* sink_ = nullptr;
  std::vector<std::uint8_t> text_;  // 0xB8000 window
  std::vector<std::uint8_t> planes_;
};

}  // namespace qor::platform
