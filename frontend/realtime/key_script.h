// Key scripts for runs without a keyboard: "2.5:Enter,10:Space+,12:Space-,f1200:Delete".
// Each entry is a time, in emulated seconds or as a display frame number after 'f', and
// a key name; a bare name presses the key and lets it go 0.1 s later, "Name+" only
// presses it, "Name-" only lets it go. Keys reach the machine as PC scan codes of set 1
// (make and break codes, 0xE0 before the grey keys) through the keyboard controller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time.h"

namespace qor::platform {
class Machine;
}

namespace qor::frontend {

struct KeyCodes {
  std::vector<std::uint8_t> press;
  std::vector<std::uint8_t> release;
};

// A key's make code and its break code (make | 0x80); `grey`: a key of the extended set,
// each code behind E0.
KeyCodes ScanCodes(std::uint8_t make, bool grey);
// The Pause key: with Ctrl held it is Break (E0 46, E0 C6); alone it sends E1 1D 45 E1 9D
// C5 when pressed and nothing when let go.
KeyCodes PauseKeyCodes(bool ctrl_held);

// The scan codes of a key name (case does not matter): Enter, Esc, Space, Delete, Up,
// Down, Left, Right, PgUp, PgDn, Home, End, Insert, Tab, Backspace, F1..F10, Plus,
// Minus (the keypad's), ScrollLock, CtrlBreak, CtrlAltDel, letters and digits.
std::optional<KeyCodes> LookupKey(std::string_view name);
// The names LookupKey knows, for help texts.
std::string KeyNames();

struct KeyEvent {
  platform::Time at = 0;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct KeyScript {
  std::vector<KeyEvent> events;  // in script order
  std::string error;             // empty when the script parsed
};

// Time between the press and the release of a bare key name.
constexpr platform::Time kKeyTapLength = platform::Millis(100);

KeyScript ParseKeyScript(std::string_view text);

// Arms every event on the machine's clock; each sends its bytes to the keyboard
// controller at its time.
void ScheduleKeys(platform::Machine& m, const std::vector<KeyEvent>& events);

}  // namespace qor::frontend
