// Placeholder until the BIOS services land.
#include "platform/bios.h"

#include "platform/machine.h"

namespace qor::platform {

Bios::Bios(Machine& m) : m_(m) {}
Bios::~Bios() = default;
void Bios::Boot() {}
std::uint16_t Bios::ReadKey() { return 0; }
std::optional<std::uint16_t> Bios::PeekKey() { return std::nullopt; }

}  // namespace qor::platform
