// The text screen as the host prints it when the machine ends: the 80 x 25 cells of
// text memory at 0xB8000, code page 437 turned into UTF-8, trailing blanks and empty
// rows at the bottom left out, with ANSI colour sequences when asked for.
#pragma once

#include <cstdint>
#include <string>

namespace qor::platform {
class Machine;
}

namespace qor::frontend {

// One code page 437 character as UTF-8 (the control range as the VGA font draws it).
std::string Cp437ToUtf8(std::uint8_t ch);

// The screen, one line per row; empty when the display is in a graphics mode.
std::string DumpTextScreen(platform::Machine& m, bool ansi);

}  // namespace qor::frontend
