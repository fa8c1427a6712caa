#include "web/web_keys.h"

#include <cstdint>

namespace qor::web {

namespace {

using frontend::KeyCodes;
using frontend::LookupKey;
using frontend::PauseKeyCodes;

struct NamedDomKey {
  std::string_view code;
  std::string_view name;  // as the key script names it
};

// Keys the key script knows by name; their codes come from its table.
constexpr NamedDomKey kNamed[] = {
    {"Enter", "Enter"},
    {"Escape", "Esc"},
    {"Space", "Space"},
    {"Delete", "Delete"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},
    {"Home", "Home"},
    {"End", "End"},
    {"Insert", "Insert"},
    {"Tab", "Tab"},
    {"Backspace", "Backspace"},
    {"NumpadAdd", "Plus"},
    {"NumpadSubtract", "Minus"},
    {"ScrollLock", "ScrollLock"},
};

struct RawDomKey {
  std::string_view code;
  std::uint8_t make;
  bool grey;
};

// The rest of the keyboard: modifiers, punctuation, locks, the keypad.
constexpr RawDomKey kRaw[] = {
    {"Minus", 0x0C, false},        {"Equal", 0x0D, false},          {"BracketLeft", 0x1A, false},
    {"BracketRight", 0x1B, false}, {"ControlLeft", 0x1D, false},    {"ControlRight", 0x1D, true},
    {"Semicolon", 0x27, false},    {"Quote", 0x28, false},          {"Backquote", 0x29, false},
    {"ShiftLeft", 0x2A, false},    {"Backslash", 0x2B, false},      {"IntlBackslash", 0x56, false},
    {"Comma", 0x33, false},        {"Period", 0x34, false},         {"Slash", 0x35, false},
    {"ShiftRight", 0x36, false},   {"NumpadMultiply", 0x37, false}, {"AltLeft", 0x38, false},
    {"AltRight", 0x38, true},      {"CapsLock", 0x3A, false},       {"NumLock", 0x45, false},
    {"Numpad7", 0x47, false},      {"Numpad8", 0x48, false},        {"Numpad9", 0x49, false},
    {"Numpad4", 0x4B, false},      {"Numpad5", 0x4C, false},        {"Numpad6", 0x4D, false},
    {"Numpad1", 0x4F, false},      {"Numpad2", 0x50, false},        {"Numpad3", 0x51, false},
    {"Numpad0", 0x52, false},      {"NumpadDecimal", 0x53, false},  {"NumpadEnter", 0x1C, true},
    {"NumpadDivide", 0x35, true},
};

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<std::string_view> KeyScriptName(std::string_view code, std::string_view key) {
  if (!StartsWith(code, "Numpad")) {
    if (key == "+") return "Plus";
    if (key == "-" && code != "Minus") return "Minus";
  }
  std::optional<std::string_view> name;
  if (StartsWith(code, "Key") && code.size() == 4) name = code.substr(3);  // letters
  if (StartsWith(code, "Digit") && code.size() == 6) name = code.substr(5);
  if (StartsWith(code, "F")) name = code;  // F1..F10: F11 and F12 are the page's
  for (const NamedDomKey& k : kNamed)
    if (k.code == code) name = k.name;
  if (name && LookupKey(*name)) return name;
  return std::nullopt;
}

std::optional<KeyCodes> PcKeyForDom(std::string_view code, std::string_view key, bool ctrl_held) {
  if (code == "Pause") return PauseKeyCodes(ctrl_held);
  if (std::optional<std::string_view> name = KeyScriptName(code, key)) return LookupKey(*name);
  for (const RawDomKey& k : kRaw)
    if (k.code == code) return frontend::ScanCodes(k.make, k.grey);
  return std::nullopt;
}

std::vector<std::uint8_t> DomHeldKeys::Press(std::string_view code, std::string_view key,
                                             bool repeat) {
  const bool ctrl = held_.Holds("ControlLeft") || held_.Holds("ControlRight");
  return held_.Press(std::string(code), PcKeyForDom(code, key, ctrl), repeat);
}

}  // namespace qor::web
