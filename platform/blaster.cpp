#include "platform/blaster.h"

#include "platform/machine.h"

namespace qor::platform {

Blaster::Blaster(Machine& m, BlasterConfig config) : m_(m), config_(config) {}
Blaster::~Blaster() = default;
std::uint8_t Blaster::In(std::uint16_t) { return 0xFF; }
void Blaster::Out(std::uint16_t, std::uint8_t) {}

}  // namespace qor::platform
