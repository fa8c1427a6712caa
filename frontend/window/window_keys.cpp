#include "frontend/window/window_keys.h"

#include <cstdint>
#include <string_view>

namespace qor::frontend {

namespace {

struct NamedHostKey {
  SDL_Scancode code;
  std::string_view name;  // as the key script names it
};

// Keys the key script knows by name; their codes come from its table.
constexpr NamedHostKey kNamed[] = {
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_ESCAPE, "Esc"},
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_DELETE, "Delete"},
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},
    {SDL_SCANCODE_PAGEUP, "PgUp"},
    {SDL_SCANCODE_PAGEDOWN, "PgDn"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"},
    {SDL_SCANCODE_KP_PLUS, "Plus"},
    {SDL_SCANCODE_KP_MINUS, "Minus"},
    {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
};

struct RawHostKey {
  SDL_Scancode code;
  std::uint8_t make;
  bool grey;
};

// The rest of the keyboard: modifiers, punctuation, locks, the keypad.
constexpr RawHostKey kRaw[] = {
    {SDL_SCANCODE_MINUS, 0x0C, false},        {SDL_SCANCODE_EQUALS, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},  {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false},
    {SDL_SCANCODE_LCTRL, 0x1D, false},        {SDL_SCANCODE_RCTRL, 0x1D, true},
    {SDL_SCANCODE_SEMICOLON, 0x27, false},    {SDL_SCANCODE_APOSTROPHE, 0x28, false},
    {SDL_SCANCODE_GRAVE, 0x29, false},        {SDL_SCANCODE_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_BACKSLASH, 0x2B, false},    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
    {SDL_SCANCODE_COMMA, 0x33, false},        {SDL_SCANCODE_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, 0x35, false},        {SDL_SCANCODE_RSHIFT, 0x36, false},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},  {SDL_SCANCODE_LALT, 0x38, false},
    {SDL_SCANCODE_RALT, 0x38, true},          {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false}, {SDL_SCANCODE_KP_7, 0x47, false},
    {SDL_SCANCODE_KP_8, 0x48, false},         {SDL_SCANCODE_KP_9, 0x49, false},
    {SDL_SCANCODE_KP_4, 0x4B, false},         {SDL_SCANCODE_KP_5, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x4D, false},         {SDL_SCANCODE_KP_1, 0x4F, false},
    {SDL_SCANCODE_KP_2, 0x50, false},         {SDL_SCANCODE_KP_3, 0x51, false},
    {SDL_SCANCODE_KP_0, 0x52, false},         {SDL_SCANCODE_KP_PERIOD, 0x53, false},
    {SDL_SCANCODE_KP_ENTER, 0x1C, true},      {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
};

// Letters, digits and F1..F10 by their names in the key script's table.
std::optional<KeyCodes> ByName(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
    return LookupKey(std::string(1, static_cast<char>('a' + (code - SDL_SCANCODE_A))));
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
    return LookupKey(std::string(1, static_cast<char>('1' + (code - SDL_SCANCODE_1))));
  if (code == SDL_SCANCODE_0) return LookupKey("0");
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
    return LookupKey("F" + std::to_string(1 + (code - SDL_SCANCODE_F1)));
  for (const NamedHostKey& k : kNamed)
    if (k.code == code) return LookupKey(k.name);
  return std::nullopt;
}

bool IsKeypad(SDL_Scancode code) {
  return code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PERIOD;
}

}  // namespace

std::optional<KeyCodes> PcKeyFor(SDL_Scancode code, SDL_Keycode sym, bool ctrl_held) {
  if (code == SDL_SCANCODE_PAUSE) return PauseKeyCodes(ctrl_held);
  if (!IsKeypad(code)) {
    if (sym == SDLK_PLUS) return LookupKey("Plus");
    if (sym == SDLK_MINUS && code != SDL_SCANCODE_MINUS) return LookupKey("Minus");
  }
  if (std::optional<KeyCodes> named = ByName(code)) return named;
  for (const RawHostKey& k : kRaw)
    if (k.code == code) return ScanCodes(k.make, k.grey);
  return std::nullopt;
}

std::vector<std::uint8_t> HeldKeys::Press(SDL_Scancode code, SDL_Keycode sym, bool repeat) {
  const bool ctrl = held_.Holds(SDL_SCANCODE_LCTRL) || held_.Holds(SDL_SCANCODE_RCTRL);
  return held_.Press(code, PcKeyFor(code, sym, ctrl), repeat);
}

}  // namespace qor::frontend
