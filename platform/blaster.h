// The Sound Blaster (placeholder until the card model lands).
#pragma once

#include <cstdint>

#include "platform/bus.h"
#include "platform/config.h"
#include "platform/sinks.h"

namespace qor::platform {

class Machine;

class Blaster : public PortDevice {
 public:
  Blaster(Machine& m, BlasterConfig config);
  ~Blaster() override;
  void SetAudioSink(AudioSink* sink) { sink_ = sink; }
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

 private:
  Machine& m_;
  BlasterConfig config_;
  AudioSink* sink_ = nullptr;
};

}  // namespace qor::platform
