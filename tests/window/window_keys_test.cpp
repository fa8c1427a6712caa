#include "frontend/window/window_keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qor::frontend {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct KeyCase {
  SDL_Scancode code;
  SDL_Keycode sym;  // what the host's layout makes of it
  bool ctrl;
  Bytes press, release;
};

// Host keys and the bytes a PC keyboard sends for them (set 1; E0 before grey keys).
const KeyCase kKeys[] = {
    {SDL_SCANCODE_RETURN, SDLK_RETURN, false, {0x1C}, {0x9C}},
    {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, false, {0xE0, 0x1C}, {0xE0, 0x9C}},
    {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, {0x01}, {0x81}},
    {SDL_SCANCODE_SPACE, SDLK_SPACE, false, {0x39}, {0xB9}},
    {SDL_SCANCODE_DELETE, SDLK_DELETE, false, {0xE0, 0x53}, {0xE0, 0xD3}},
    {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, {0x53}, {0xD3}},
    {SDL_SCANCODE_UP, SDLK_UP, false, {0xE0, 0x48}, {0xE0, 0xC8}},
    {SDL_SCANCODE_DOWN, SDLK_DOWN, false, {0xE0, 0x50}, {0xE0, 0xD0}},
    {SDL_SCANCODE_LEFT, SDLK_LEFT, false, {0xE0, 0x4B}, {0xE0, 0xCB}},
    {SDL_SCANCODE_RIGHT, SDLK_RIGHT, false, {0xE0, 0x4D}, {0xE0, 0xCD}},
    {SDL_SCANCODE_KP_8, SDLK_KP_8, false, {0x48}, {0xC8}},
    {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, false, {0xE0, 0x49}, {0xE0, 0xC9}},
    {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, false, {0xE0, 0x51}, {0xE0, 0xD1}},
    {SDL_SCANCODE_F1, SDLK_F1, false, {0x3B}, {0xBB}},
    {SDL_SCANCODE_F2, SDLK_F2, false, {0x3C}, {0xBC}},
    {SDL_SCANCODE_F10, SDLK_F10, false, {0x44}, {0xC4}},
    {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, false, {0x4E}, {0xCE}},
    {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, false, {0x4A}, {0xCA}},
    // The main row's '-' and '=' (Shift: '+') keep their own codes on a US layout.
    {SDL_SCANCODE_MINUS, SDLK_MINUS, false, {0x0C}, {0x8C}},
    {SDL_SCANCODE_EQUALS, SDLK_EQUALS, false, {0x0D}, {0x8D}},
    // Layouts with '+' or '-' elsewhere (German: '+' right of 'P', '-' left of right
    // Shift) send the keypad's, which the BIOS reads as the same characters.
    {SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, false, {0x4E}, {0xCE}},
    {SDL_SCANCODE_SLASH, SDLK_MINUS, false, {0x4A}, {0xCA}},
    {SDL_SCANCODE_J, SDLK_j, false, {0x24}, {0xA4}},
    {SDL_SCANCODE_N, SDLK_n, false, {0x31}, {0xB1}},
    {SDL_SCANCODE_A, SDLK_a, false, {0x1E}, {0x9E}},
    {SDL_SCANCODE_Q, SDLK_q, false, {0x10}, {0x90}},
    {SDL_SCANCODE_M, SDLK_m, false, {0x32}, {0xB2}},
    // A French layout's A key sits where the US Q is: the place counts.
    {SDL_SCANCODE_Q, SDLK_a, false, {0x10}, {0x90}},
    {SDL_SCANCODE_1, SDLK_1, false, {0x02}, {0x82}},
    {SDL_SCANCODE_9, SDLK_9, false, {0x0A}, {0x8A}},
    {SDL_SCANCODE_0, SDLK_0, false, {0x0B}, {0x8B}},
    {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, false, {0x46}, {0xC6}},
    {SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, {0x1D}, {0x9D}},
    {SDL_SCANCODE_RCTRL, SDLK_RCTRL, false, {0xE0, 0x1D}, {0xE0, 0x9D}},
    {SDL_SCANCODE_LALT, SDLK_LALT, false, {0x38}, {0xB8}},
    {SDL_SCANCODE_RALT, SDLK_RALT, false, {0xE0, 0x38}, {0xE0, 0xB8}},
    {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, {0x2A}, {0xAA}},
    {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false, {0x36}, {0xB6}},
    // Ctrl+Pause is Break; Pause alone sends its make sequence and no break code.
    {SDL_SCANCODE_PAUSE, SDLK_PAUSE, true, {0xE0, 0x46}, {0xE0, 0xC6}},
    {SDL_SCANCODE_PAUSE, SDLK_PAUSE, false, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
};

TEST(WindowKeys, HostKeysSendThePcScanCodes) {
  for (const KeyCase& k : kKeys) {
    std::optional<KeyCodes> got = PcKeyFor(k.code, k.sym, k.ctrl);
    ASSERT_TRUE(got) << SDL_GetScancodeName(k.code);
    EXPECT_EQ(got->press, k.press) << SDL_GetScancodeName(k.code);
    EXPECT_EQ(got->release, k.release) << SDL_GetScancodeName(k.code);
  }
}

// Ctrl, Alt and Delete pressed in turn make the sequence the BIOS takes as a reset.
TEST(WindowKeys, CtrlAltDeleteIsThePcsSequence) {
  Bytes sent;
  for (SDL_Scancode c : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_DELETE}) {
    std::optional<KeyCodes> k = PcKeyFor(c, SDLK_UNKNOWN, c != SDL_SCANCODE_LCTRL);
    ASSERT_TRUE(k);
    sent.insert(sent.end(), k->press.begin(), k->press.end());
  }
  EXPECT_EQ(sent, LookupKey("CtrlAltDel")->press);
}

// F11 and F12 belong to the window (full screen, screenshot); keys a PC keyboard lacks
// send nothing.
TEST(WindowKeys, WindowKeysAndForeignKeysSendNothing) {
  for (SDL_Scancode c : {SDL_SCANCODE_F11, SDL_SCANCODE_F12, SDL_SCANCODE_LGUI, SDL_SCANCODE_MUTE,
                         SDL_SCANCODE_UNKNOWN})
    EXPECT_FALSE(PcKeyFor(c, SDLK_UNKNOWN, false)) << SDL_GetScancodeName(c);
}

// Sequences of host key events and the bytes the keyboard controller gets.
TEST(HeldKeys, KeysGoUpAsTheyWentDown) {
  HeldKeys k;
  // Ctrl+Pause is Break, and goes up as Break though Ctrl was let go first.
  EXPECT_EQ(k.Press(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false), (Bytes{0x1D}));
  EXPECT_EQ(k.Press(SDL_SCANCODE_PAUSE, SDLK_PAUSE, false), (Bytes{0xE0, 0x46}));
  EXPECT_EQ(k.Release(SDL_SCANCODE_LCTRL), (Bytes{0x9D}));
  EXPECT_EQ(k.Release(SDL_SCANCODE_PAUSE), (Bytes{0xE0, 0xC6}));
  // Pause alone has no break code and does not repeat.
  EXPECT_EQ(k.Press(SDL_SCANCODE_PAUSE, SDLK_PAUSE, false).size(), 6u);
  EXPECT_EQ(k.Press(SDL_SCANCODE_PAUSE, SDLK_PAUSE, true), Bytes{});
  EXPECT_EQ(k.Release(SDL_SCANCODE_PAUSE), Bytes{});
  // A held key repeats its make code; it goes up once.
  EXPECT_EQ(k.Press(SDL_SCANCODE_DOWN, SDLK_DOWN, false), (Bytes{0xE0, 0x50}));
  EXPECT_EQ(k.Press(SDL_SCANCODE_DOWN, SDLK_DOWN, true), (Bytes{0xE0, 0x50}));
  EXPECT_EQ(k.Release(SDL_SCANCODE_DOWN), (Bytes{0xE0, 0xD0}));
  EXPECT_EQ(k.Release(SDL_SCANCODE_DOWN), Bytes{});
  // A key that went down elsewhere (before the window had the keyboard) sends nothing.
  EXPECT_EQ(k.Release(SDL_SCANCODE_A), Bytes{});
}

// Losing the keyboard lets every held key go, so none stays down in the machine.
TEST(HeldKeys, AllGoUpWhenTheWindowLosesTheKeyboard) {
  HeldKeys k;
  k.Press(SDL_SCANCODE_RALT, SDLK_RALT, false);
  k.Press(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
  std::vector<std::uint8_t> up = k.ReleaseAll();
  std::sort(up.begin(), up.end());
  EXPECT_EQ(up, (std::vector<std::uint8_t>{0xB8, 0xB9, 0xE0}));
  EXPECT_TRUE(k.ReleaseAll().empty());
  EXPECT_TRUE(k.Release(SDL_SCANCODE_SPACE).empty());
}

}  // namespace
}  // namespace qor::frontend
