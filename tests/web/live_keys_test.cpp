#include "web/live_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/vga.h"

namespace qor::frontend {
void PrintTo(const KeyEvent& e, std::ostream* os) {
  *os << e.at << " ps:" << std::hex;
  for (std::uint8_t b : e.bytes) *os << " " << static_cast<int>(b);
  *os << std::dec;
}
}  // namespace qor::frontend

namespace qor::web {
namespace {

using frontend::KeyEvent;

// A visitor's keys, in the frames they came in.
struct Stroke {
  std::int64_t frame;
  const char* code;
  const char* key;
  enum { kDown, kRepeat, kUp, kLoseKeyboard } what;
};

std::vector<KeyEvent> Play(LiveKeys& keys, const std::vector<Stroke>& strokes) {
  std::vector<KeyEvent> sent;
  auto keep = [&](KeyEvent e) {
    if (!e.bytes.empty()) sent.push_back(std::move(e));
  };
  for (const Stroke& s : strokes) {
    if (s.what == Stroke::kLoseKeyboard) {
      for (KeyEvent& e : keys.ReleaseAll(s.frame)) keep(std::move(e));
    } else if (s.what == Stroke::kUp) {
      keep(keys.Release(s.code, s.frame));
    } else {
      keep(keys.Press(s.code, s.key, s.what == Stroke::kRepeat, s.frame));
    }
  }
  return sent;
}

TEST(LiveKeys, TheirKeyScriptGivesTheMachineTheSameBytesAtTheSameTimes) {
  LiveKeys keys;
  const std::vector<Stroke> strokes = {
      {12, "ArrowDown", "ArrowDown", Stroke::kDown},
      {13, "ArrowDown", "ArrowDown", Stroke::kUp},
      {40, "Enter", "Enter", Stroke::kDown},
      {40, "Enter", "Enter", Stroke::kUp},  // a tap inside one frame
      {90, "Space", " ", Stroke::kDown},
      {126, "Space", " ", Stroke::kRepeat},  // typematic repeat: another make
      {130, "Space", " ", Stroke::kUp},
      {200, "Equal", "+", Stroke::kDown},  // goes down as the keypad's '+'
      {201, "Equal", "=", Stroke::kRepeat},
      {202, "KeyJ", "j", Stroke::kDown},
      {203, "Delete", "Delete", Stroke::kDown},
      {204, "F1", "F1", Stroke::kDown},
      {205, "Equal", "=", Stroke::kUp},
      {250, "", "", Stroke::kLoseKeyboard},  // J, Delete and F1 go up
  };
  const std::vector<KeyEvent> sent = Play(keys, strokes);
  const std::string script = keys.Script(1000);
  EXPECT_EQ(script,
            "f12:Down+,f13:Down-,f40:Enter+,f40:Enter-,f90:Space+,f126:Space+,f130:Space-,"
            "f200:Plus+,f201:Plus+,f202:J+,f203:Delete+,f204:F1+,f205:Plus-,f250:Delete-,"
            "f250:F1-,f250:J-");
  EXPECT_EQ(keys.Unnamed(1000), 0);
  frontend::KeyScript parsed = frontend::ParseKeyScript(script);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.events, sent);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().at, platform::Vga::FrameStart(12));
}

TEST(LiveKeys, AScriptUpToAFrameLeavesOutLaterKeysAndCountsTheUnnamed) {
  LiveKeys keys;
  Play(keys, {
                 {5, "ShiftLeft", "Shift", Stroke::kDown},
                 {6, "KeyN", "N", Stroke::kDown},
                 {7, "KeyN", "N", Stroke::kUp},
                 {8, "ShiftLeft", "Shift", Stroke::kUp},
                 {9, "Pause", "Pause", Stroke::kDown},  // neither held nor named
                 {9, "Pause", "Pause", Stroke::kUp},
                 {20, "ArrowUp", "ArrowUp", Stroke::kDown},
                 {21, "Numpad8", "8", Stroke::kUp},  // never went down: sends nothing
             });
  EXPECT_EQ(keys.Script(19), "f6:N+,f7:N-");
  EXPECT_EQ(keys.Script(20), "f6:N+,f7:N-,f20:Up+");
  EXPECT_EQ(keys.Unnamed(7), 1);
  EXPECT_EQ(keys.Unnamed(20), 3);
  EXPECT_EQ(keys.Script(4), "");
}

}  // namespace
}  // namespace qor::web
