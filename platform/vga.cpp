#include "platform/vga.h"

#include "platform/machine.h"

namespace qor::platform {

Vga::Vga(Machine& m) : m_(m), text_(0x8000, 0), planes_(4 * 0x10000, 0) {}
Vga::~Vga() = default;

void Vga::SetMode(std::uint8_t mode) { mode_ = mode & 0x7F; }

std::uint8_t Vga::In(std::uint16_t) { return 0xFF; }
void Vga::Out(std::uint16_t, std::uint8_t) {}

std::uint8_t Vga::VideoRead(std::uint32_t lin) {
  if (lin >= 0xB8000) return text_[lin - 0xB8000];
  if (lin < 0xB0000) return planes_[lin - 0xA0000];
  return 0xFF;
}
void Vga::VideoWrite(std::uint32_t lin, std::uint8_t v) {
  if (lin >= 0xB8000) text_[lin - 0xB8000] = v;
  else if (lin < 0xB0000) planes_[lin - 0xA0000] = v;
}

}  // namespace qor::platform
