// The host's keys as the PC's keyboard sends them: scan codes of set 1, make and break,
// with 0xE0 before the grey keys. Keys are taken by their place on the keyboard (the
// emulated BIOS has the US layout), so every key of a PC keyboard has its PC code
// whatever the host's layout; only '+' and '-' that the host's layout puts elsewhere
// are sent as the keypad's + and -, which mean the same to the BIOS.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "frontend/realtime/held_keys.h"
#include "frontend/realtime/key_script.h"

namespace qor::frontend {

// The PC codes of a host key, or nothing for keys the PC keyboard does not have (and
// for the ones the window keeps for itself: F11 and F12). With Ctrl held, Pause is
// Break; Pause alone sends its make sequence only, as a PC keyboard does.
std::optional<KeyCodes> PcKeyFor(SDL_Scancode code, SDL_Keycode sym, bool ctrl_held);

// The window's keys held down (see HeldKeyCodes); Ctrl counts as held for Pause.
class HeldKeys {
 public:
  // The bytes for a key going down (repeat: held on) or up.
  std::vector<std::uint8_t> Press(SDL_Scancode code, SDL_Keycode sym, bool repeat);
  std::vector<std::uint8_t> Release(SDL_Scancode code) { return held_.Release(code); }
  // The break codes of every key still down; none is held afterwards.
  std::vector<std::uint8_t> ReleaseAll() { return held_.ReleaseAll(); }

 private:
  HeldKeyCodes<SDL_Scancode> held_;
};

}  // namespace qor::frontend
