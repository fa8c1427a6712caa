#include "platform/dma.h"

#include "platform/machine.h"

namespace qor::platform {

namespace {
constexpr std::uint8_t kModeTransferMask = 0x0C;
constexpr std::uint8_t kModeRead = 0x08;  // memory to device
constexpr std::uint8_t kModeAutoInit = 0x10;
constexpr std::uint8_t kModeDecrement = 0x20;
}  // namespace

Dma::Dma(Machine& m) : m_(m) {
  m_.ports().Map(0x00, 0x0F, this);
  m_.ports().Map(0x81, 0x83, this);
  m_.ports().Map(0x87, 0x87, this);
}

Dma::~Dma() {
  m_.ports().Unmap(0x00, 0x0F);
  m_.ports().Unmap(0x81, 0x83);
  m_.ports().Unmap(0x87, 0x87);
}

int Dma::PageChannel(std::uint16_t port) {
  switch (port) {
    case 0x87:
      return 0;
    case 0x83:
      return 1;
    case 0x81:
      return 2;
    case 0x82:
      return 3;
    default:
      return -1;
  }
}

void Dma::CatchUpClients() {
  for (DmaClient* c : clients_) {
    if (c) c->DmaCatchUp();
  }
}

void Dma::NotifyClients() {
  for (DmaClient* c : clients_) {
    if (c) c->DmaChanged();
  }
}

std::size_t Dma::Read(int channel, std::span<std::uint8_t> out) {
  Channel& c = ch_[channel];
  if (c.masked || (c.mode & kModeTransferMask) != kModeRead) return 0;
  Memory& mem = m_.mem();
  const std::uint32_t page = std::uint32_t{c.page} << 16;
  std::size_t moved = 0;
  while (moved < out.size()) {
    out[moved++] = mem.Read8(page | c.address);
    c.address = static_cast<std::uint16_t>(c.mode & kModeDecrement ? c.address - 1 : c.address + 1);
    if (c.count-- != 0) continue;
    // Terminal count: the count has passed 0.
    status_ |= static_cast<std::uint8_t>(1u << channel);
    if (c.mode & kModeAutoInit) {
      c.address = c.base_address;
      c.count = c.base_count;
    } else {
      c.masked = true;
      break;
    }
  }
  return moved;
}

void Dma::WriteRegisterByte(std::uint16_t& base, std::uint16_t& current, std::uint8_t value) {
  if (high_byte_) {
    base = static_cast<std::uint16_t>((base & 0x00FF) | (value << 8));
  } else {
    base = static_cast<std::uint16_t>((base & 0xFF00) | value);
  }
  current = base;
  high_byte_ = !high_byte_;
}

std::uint8_t Dma::ReadRegisterByte(std::uint16_t value) {
  std::uint8_t b = static_cast<std::uint8_t>(high_byte_ ? value >> 8 : value);
  high_byte_ = !high_byte_;
  return b;
}

std::uint8_t Dma::In(std::uint16_t port) {
  CatchUpClients();
  if (port < 0x08) {
    const Channel& c = ch_[port >> 1];
    return ReadRegisterByte(port & 1 ? c.count : c.address);
  }
  if (port == 0x08) {
    std::uint8_t s = status_;
    status_ = 0;
    return s;
  }
  int pc = PageChannel(port);
  if (pc >= 0) return ch_[pc].page;
  return 0xFF;
}

void Dma::Out(std::uint16_t port, std::uint8_t value) {
  CatchUpClients();
  if (port < 0x08) {
    Channel& c = ch_[port >> 1];
    if (port & 1) {
      WriteRegisterByte(c.base_count, c.count, value);
    } else {
      WriteRegisterByte(c.base_address, c.address, value);
    }
  } else if (port == 0x0A) {
    ch_[value & 3].masked = (value & 0x04) != 0;
  } else if (port == 0x0B) {
    ch_[value & 3].mode = value;
  } else if (port == 0x0C) {
    high_byte_ = false;
  } else if (port == 0x0D) {
    for (Channel& c : ch_) c.masked = true;
    high_byte_ = false;
    status_ = 0;
  } else if (port == 0x0E) {
    for (Channel& c : ch_) c.masked = false;
  } else if (port == 0x0F) {
    for (int i = 0; i < kChannels; ++i) ch_[i].masked = (value >> i) & 1;
  } else if (int pc = PageChannel(port); pc >= 0) {
    ch_[pc].page = value;
  }
  NotifyClients();
}

}  // namespace qor::platform
