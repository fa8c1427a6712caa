#include "web/web_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qor::web {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct KeyCase {
  std::string code, key;  // as the browser names them
  bool ctrl;
  Bytes press, release;
};

// Browser keys and the bytes a PC keyboard sends for them (set 1; E0 before grey keys).
const KeyCase kKeys[] = {
    {"Enter", "Enter", false, {0x1C}, {0x9C}},
    {"NumpadEnter", "Enter", false, {0xE0, 0x1C}, {0xE0, 0x9C}},
    {"Escape", "Escape", false, {0x01}, {0x81}},
    {"Space", " ", false, {0x39}, {0xB9}},
    {"Delete", "Delete", false, {0xE0, 0x53}, {0xE0, 0xD3}},
    {"NumpadDecimal", ".", false, {0x53}, {0xD3}},
    {"ArrowUp", "ArrowUp", false, {0xE0, 0x48}, {0xE0, 0xC8}},
    {"ArrowDown", "ArrowDown", false, {0xE0, 0x50}, {0xE0, 0xD0}},
    {"ArrowLeft", "ArrowLeft", false, {0xE0, 0x4B}, {0xE0, 0xCB}},
    {"ArrowRight", "ArrowRight", false, {0xE0, 0x4D}, {0xE0, 0xCD}},
    {"Numpad8", "8", false, {0x48}, {0xC8}},
    {"PageUp", "PageUp", false, {0xE0, 0x49}, {0xE0, 0xC9}},
    {"PageDown", "PageDown", false, {0xE0, 0x51}, {0xE0, 0xD1}},
    {"F1", "F1", false, {0x3B}, {0xBB}},
    {"F2", "F2", false, {0x3C}, {0xBC}},
    {"F10", "F10", false, {0x44}, {0xC4}},
    {"NumpadAdd", "+", false, {0x4E}, {0xCE}},
    {"NumpadSubtract", "-", false, {0x4A}, {0xCA}},
    // The main row's '-' and '=' keep their own codes on a US layout, '+' (Shift+'=')
    // too is sent as the keypad's, which the BIOS reads as the same character.
    {"Minus", "-", false, {0x0C}, {0x8C}},
    {"Equal", "=", false, {0x0D}, {0x8D}},
    {"Equal", "+", false, {0x4E}, {0xCE}},
    // A German layout: '+' right of 'P', '-' left of right Shift.
    {"BracketRight", "+", false, {0x4E}, {0xCE}},
    {"Slash", "-", false, {0x4A}, {0xCA}},
    {"KeyJ", "j", false, {0x24}, {0xA4}},
    {"KeyN", "n", false, {0x31}, {0xB1}},
    {"KeyA", "a", false, {0x1E}, {0x9E}},
    {"KeyM", "m", false, {0x32}, {0xB2}},
    // A French layout's A key sits where the US Q is: the place counts.
    {"KeyQ", "a", false, {0x10}, {0x90}},
    {"Digit1", "1", false, {0x02}, {0x82}},
    {"Digit0", "0", false, {0x0B}, {0x8B}},
    {"ScrollLock", "ScrollLock", false, {0x46}, {0xC6}},
    {"ControlLeft", "Control", false, {0x1D}, {0x9D}},
    {"ControlRight", "Control", false, {0xE0, 0x1D}, {0xE0, 0x9D}},
    {"AltRight", "AltGraph", false, {0xE0, 0x38}, {0xE0, 0xB8}},
    {"ShiftLeft", "Shift", false, {0x2A}, {0xAA}},
    {"Pause", "Cancel", true, {0xE0, 0x46}, {0xE0, 0xC6}},
    {"Pause", "Pause", false, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
};

TEST(WebKeys, BrowserKeysSendThePcScanCodes) {
  for (const KeyCase& k : kKeys) {
    std::optional<frontend::KeyCodes> got = PcKeyForDom(k.code, k.key, k.ctrl);
    ASSERT_TRUE(got) << k.code;
    EXPECT_EQ(got->press, k.press) << k.code << " " << k.key;
    EXPECT_EQ(got->release, k.release) << k.code << " " << k.key;
  }
}

// A key the key script names is sent with the codes of that name, so a script of the
// keys a visitor pressed replays them byte for byte; the others have no name.
TEST(WebKeys, KeyScriptNamesGiveTheKeysOwnCodes) {
  for (const KeyCase& k : kKeys) {
    std::optional<std::string_view> name = KeyScriptName(k.code, k.key);
    if (!name) continue;
    std::optional<frontend::KeyCodes> named = frontend::LookupKey(*name);
    ASSERT_TRUE(named) << *name;
    EXPECT_EQ(named->press, k.press) << k.code << " " << k.key << " as " << *name;
  }
  const std::pair<const char*, const char*> kNames[] = {
      {"ArrowUp", "Up"}, {"Escape", "Esc"},  {"Delete", "Delete"},
      {"F1", "F1"},      {"Space", "Space"}, {"KeyQ", "Q"},
      {"Digit7", "7"},   {"Equal", "Plus"},  {"NumpadSubtract", "Minus"}};
  for (const auto& [code, name] : kNames)
    EXPECT_EQ(KeyScriptName(code, code == std::string_view("Equal") ? "+" : "x"), name) << code;
  for (const char* code :
       {"ShiftLeft", "ControlLeft", "Minus", "Numpad8", "Pause", "F11", "CapsLock"})
    EXPECT_FALSE(KeyScriptName(code, "x")) << code;
}

TEST(WebKeys, ThePagesOwnKeysAndUnknownOnesAreNotThePcs) {
  for (const char* code : {"F11", "F12", "F13", "MetaLeft", "ContextMenu", "AudioVolumeUp", "Key",
                           "KeyAB", "Digit", "Unidentified", ""})
    EXPECT_FALSE(PcKeyForDom(code, "x", false)) << code;
}

TEST(WebKeys, HeldKeysGoUpAsTheyWentDown) {
  DomHeldKeys held;
  // Ctrl down, Pause down (Break), Ctrl up, Pause up: Pause goes up as Break.
  EXPECT_EQ(held.Press("ControlLeft", "Control", false), (Bytes{0x1D}));
  EXPECT_EQ(held.Press("Pause", "Cancel", false), (Bytes{0xE0, 0x46}));
  EXPECT_EQ(held.Release("ControlLeft"), (Bytes{0x9D}));
  EXPECT_EQ(held.Release("Pause"), (Bytes{0xE0, 0xC6}));
  // A repeat sends the make codes again; Pause alone neither repeats nor goes up.
  EXPECT_EQ(held.Press("KeyA", "a", false), (Bytes{0x1E}));
  EXPECT_EQ(held.Press("KeyA", "a", true), (Bytes{0x1E}));
  EXPECT_EQ(held.Press("Pause", "Pause", false), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  EXPECT_EQ(held.Press("Pause", "Pause", true), Bytes{});
  EXPECT_EQ(held.Release("Pause"), Bytes{});
  // A key that went down as the keypad's '+' repeats and goes up as it, whatever it
  // types then.
  EXPECT_EQ(held.Press("Equal", "+", false), (Bytes{0x4E}));
  EXPECT_EQ(held.Press("Equal", "=", true), (Bytes{0x4E}));
  // Losing the keyboard lets go of every key still down, once.
  Bytes all = held.ReleaseAll();
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (Bytes{0x9E, 0xCE}));
  EXPECT_EQ(held.ReleaseAll(), Bytes{});
  EXPECT_EQ(held.Release("KeyA"), Bytes{});
}

}  // namespace
}  // namespace qor::web
