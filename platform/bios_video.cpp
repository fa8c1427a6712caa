// Placeholder until the video services land: INT 10h of the BIOS.
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace qor::platform {

void Bios::SetVideoMode(std::uint8_t mode) { m_.vga().SetMode(mode); }
void Bios::SetCursorShape(std::uint16_t) {}
void Bios::SetCursorPosition(std::uint8_t, std::uint8_t) {}
std::uint8_t Bios::CursorRow() { return 0; }
std::uint8_t Bios::CursorColumn() { return 0; }
std::uint8_t Bios::VideoMode() { return m_.vga().Mode(); }
Bios::DisplayCombination Bios::ReadDisplayCombination() { return {0x1A, 8}; }

}  // namespace qor::platform
