// Placeholder until the BIOS services land.
#include "platform/bios.h"

#include "platform/machine.h"
#include "platform/vga.h"

namespace qor::platform {

Bios::Bios(Machine& m) : m_(m) {}
Bios::~Bios() = default;
void Bios::Boot() {}
void Bios::SetVideoMode(std::uint8_t mode) { m_.vga().SetMode(mode); }
void Bios::SetCursorShape(std::uint16_t) {}
void Bios::SetCursorPosition(std::uint8_t, std::uint8_t) {}
std::uint8_t Bios::CursorRow() { return 0; }
std::uint8_t Bios::CursorColumn() { return 0; }
std::uint8_t Bios::VideoMode() { return m_.vga().Mode(); }
Bios::DisplayCombination Bios::ReadDisplayCombination() { return {0x1A, 8}; }
std::uint16_t Bios::ReadKey() { return 0; }
std::optional<std::uint16_t> Bios::PeekKey() { return std::nullopt; }

}  // namespace qor::platform
