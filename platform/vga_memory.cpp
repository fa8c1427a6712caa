// The memory window: 0xA0000..0xAFFFF reaches the four planes (chain-4 or planar, see
// vga.h), 0xB8000..0xBFFFF the colour text buffer; 0xB0000..0xB7FFF is not decoded.
#include "platform/vga.h"

namespace qor::platform {

namespace {
constexpr std::uint32_t kGraphicsWindow = 0xA0000;
constexpr std::uint32_t kTextWindow = 0xB8000;
constexpr std::uint32_t kPlaneSize = 0x10000;
}  // namespace

std::uint8_t Vga::VideoRead(std::uint32_t linear) {
  if (linear >= kTextWindow) return text_[linear - kTextWindow];
  if (linear >= kGraphicsWindow + kPlaneSize) return 0xFF;
  std::uint32_t offset = linear - kGraphicsWindow;
  if (seq_[0x04] & 0x08) return planes_[(offset & 3) * kPlaneSize + (offset >> 2)];
  return planes_[(gc_[0x04] & 3u) * kPlaneSize + offset];
}

// A write of the byte memory holds already changes nothing shown (see DrawSpan).
void Vga::VideoWrite(std::uint32_t linear, std::uint8_t value) {
  CatchUp();
  auto set = [this, value](std::uint8_t& byte) {
    if (byte != value) ++writes_;
    byte = value;
  };
  if (linear >= kTextWindow) return set(text_[linear - kTextWindow]);
  if (linear >= kGraphicsWindow + kPlaneSize) return;
  std::uint32_t offset = linear - kGraphicsWindow;
  if (seq_[0x04] & 0x08) return set(planes_[(offset & 3) * kPlaneSize + (offset >> 2)]);
  std::uint8_t mask = seq_[0x02];
  for (std::uint32_t p = 0; p < 4; ++p)
    if (mask & (1u << p)) set(planes_[p * kPlaneSize + offset]);
}

}  // namespace qor::platform
