// The page's keys as the PC's keyboard sends them. The browser names a key by its place
// on the keyboard (KeyboardEvent.code, "KeyQ" for the key right of Tab whatever the
// layout prints on it) and by what it types (KeyboardEvent.key); as in the window, the
// place gives the PC code, the emulated BIOS having the US layout, and only a '+' or '-'
// that the host's layout puts elsewhere is sent as the keypad's + and -.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/realtime/held_keys.h"
#include "frontend/realtime/key_script.h"

namespace qor::web {

// The PC codes of a browser key, or nothing for keys the PC keyboard does not have and
// for the page's own (F11, F12). With Ctrl held, Pause is Break.
std::optional<frontend::KeyCodes> PcKeyForDom(std::string_view code, std::string_view key,
                                              bool ctrl_held);

// The key script's name of a browser key (as LookupKey takes it, giving the same codes as
// PcKeyForDom), or nothing for the keys the key script has no name for (modifiers,
// punctuation, the keypad's digits, locks, Pause).
std::optional<std::string_view> KeyScriptName(std::string_view code, std::string_view key);

// The page's keys held down; Ctrl counts as held for Pause.
class DomHeldKeys {
 public:
  std::vector<std::uint8_t> Press(std::string_view code, std::string_view key, bool repeat);
  std::vector<std::uint8_t> Release(std::string_view code) {
    return held_.Release(std::string(code));
  }
  std::vector<std::uint8_t> ReleaseAll() { return held_.ReleaseAll(); }
  bool Holds(std::string_view code) const { return held_.Holds(std::string(code)); }

 private:
  frontend::HeldKeyCodes<std::string> held_;
};

}  // namespace qor::web
