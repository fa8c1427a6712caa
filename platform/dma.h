// The Intel 8237 DMA controller of the PC, 8-bit channels 0 to 3.
//
// Ports: 0x00..0x07 address and count of channels 0..3 (channel n: address 2n, count
// 2n + 1), each written and read low byte then high byte through the shared byte
// flip-flop; 0x08 status (read: terminal-count bits 0..3, cleared by the read) and
// command (write, ignored); 0x0A single mask (bits 0..1 channel, bit 2 set = masked);
// 0x0B mode; 0x0C clears the flip-flop; 0x0D master clear (everything masked);
// 0x0E clears all masks; 0x0F writes all four mask bits. Page registers, which supply
// bits 16..23 of the physical address: 0x87 (channel 0), 0x83 (1), 0x81 (2), 0x82 (3).
//
// A channel moves count + 1 bytes. The address counts in 16 bits and wraps inside its
// 64 KB page: the page register does not advance, as on the real controller, so a
// transfer that runs past offset 0xFFFF continues at offset 0 of the same page. When
// the count passes 0 (terminal count) the channel sets its status bit and masks itself,
// unless auto-initialisation is on, in which case address and count reload.
//
// The controller does not run on its own: the device on a channel pulls bytes with
// Read when it takes them. Before any port access the controller lets each attached
// device catch up to the present, so registers read back as of now and a change takes
// effect at the time it is made; after a write it tells the devices, so one that waits
// for its channel can carry on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bus.h"

namespace qor::platform {

class Machine;

// A device that requests transfers on a channel.
class DmaClient {
 public:
  virtual ~DmaClient() = default;
  // Take everything that is due up to the present (called before a port access).
  virtual void DmaCatchUp() = 0;
  // The controller's registers changed (called after a port write).
  virtual void DmaChanged() = 0;
};

class Dma : public PortDevice {
 public:
  static constexpr int kChannels = 4;

  explicit Dma(Machine& m);
  ~Dma() override;

  void Attach(int channel, DmaClient* client) { clients_[channel] = client; }

  // Memory-to-device transfer: copies up to out.size() bytes of the channel's data into
  // `out` and returns how many moved. Stops early at terminal count (unless the channel
  // auto-initialises) and moves nothing while the channel is masked or not programmed
  // for a memory read.
  std::size_t Read(int channel, std::span<std::uint8_t> out);

  // For tests and tools.
  bool Masked(int channel) const { return ch_[channel].masked; }
  std::uint16_t CurrentAddress(int channel) const { return ch_[channel].address; }
  std::uint16_t CurrentCount(int channel) const { return ch_[channel].count; }
  std::uint8_t Page(int channel) const { return ch_[channel].page; }
  std::uint8_t Mode(int channel) const { return ch_[channel].mode; }

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

 private:
  struct Channel {
    std::uint16_t base_address = 0, base_count = 0;
    std::uint16_t address = 0, count = 0;
    std::uint8_t page = 0;
    std::uint8_t mode = 0;
    bool masked = true;
  };
  void CatchUpClients();
  void NotifyClients();
  static int PageChannel(std::uint16_t port);
  void WriteRegisterByte(std::uint16_t& base, std::uint16_t& current, std::uint8_t value);
  std::uint8_t ReadRegisterByte(std::uint16_t value);

  Machine& m_;
  std::array<Channel, kChannels> ch_{};
  std::array<DmaClient*, kChannels> clients_{};
  bool high_byte_ = false;  // the byte flip-flop
  std::uint8_t status_ = 0;
};

}  // namespace qor::platform
