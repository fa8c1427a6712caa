#include "platform/vga.h"

namespace qor::platform {

// Power-on: text mode 3 as DOS leaves it, the beam at the top of frame 0.
Vga::Vga(Machine& m) : m_(m), planes_(4 * 0x10000, 0), text_(0x8000, 0) {
  SetMode(3);
  ArmFrameEnd(0);
}

Vga::~Vga() = default;

}  // namespace qor::platform
