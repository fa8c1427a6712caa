#include "frontend/realtime/key_script.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace qor::frontend {

KeyCodes ScanCodes(std::uint8_t make, bool grey) {
  const auto brk = static_cast<std::uint8_t>(make | 0x80);
  if (grey) return {{0xE0, make}, {0xE0, brk}};
  return {{make}, {brk}};
}

KeyCodes PauseKeyCodes(bool ctrl_held) {
  if (ctrl_held) return {{0xE0, 0x46}, {0xE0, 0xC6}};
  return {{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}};
}

namespace {

struct NamedKey {
  std::string_view name;
  KeyCodes codes;
};

KeyCodes Plain(std::uint8_t make) {
  return ScanCodes(make, false);
}
KeyCodes Grey(std::uint8_t make) {
  return ScanCodes(make, true);
}

const std::vector<NamedKey>& NamedKeys() {
  static const std::vector<NamedKey> keys = {
      {"Enter", Plain(0x1C)},
      {"Esc", Plain(0x01)},
      {"Space", Plain(0x39)},
      {"Delete", Grey(0x53)},
      {"Up", Grey(0x48)},
      {"Down", Grey(0x50)},
      {"Left", Grey(0x4B)},
      {"Right", Grey(0x4D)},
      {"PgUp", Grey(0x49)},
      {"PgDn", Grey(0x51)},
      {"Home", Grey(0x47)},
      {"End", Grey(0x4F)},
      {"Insert", Grey(0x52)},
      {"Tab", Plain(0x0F)},
      {"Backspace", Plain(0x0E)},
      {"Plus", Plain(0x4E)},
      {"Minus", Plain(0x4A)},
      {"ScrollLock", Plain(0x46)},
      // Ctrl+Pause: the Pause key sends E0 46 / E0 C6 while Ctrl is down.
      {"CtrlBreak", {{0x1D, 0xE0, 0x46}, {0xE0, 0xC6, 0x9D}}},
      {"CtrlAltDel", {{0x1D, 0x38, 0xE0, 0x53}, {0xE0, 0xD3, 0xB8, 0x9D}}},
  };
  return keys;
}

constexpr std::string_view kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr std::uint8_t kLetterRowStart[] = {0x10, 0x1E, 0x2C};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "2.5" seconds or "f1200" (a display frame number).
std::optional<platform::Time> ParseTime(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s[0] == 'f' || s[0] == 'F') {
    std::int64_t frame = 0;
    auto [end, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), frame);
    // About a million seconds at most, as for times in seconds; frame numbers far beyond
    // would overflow the picosecond clock.
    constexpr std::int64_t kMaxFrame = 70'000'000;
    if (ec != std::errc{} || end != s.data() + s.size() || s.size() == 1 || frame < 0 ||
        frame > kMaxFrame)
      return std::nullopt;
    return platform::Vga::FrameStart(frame);
  }
  std::string text(s);
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(seconds) || seconds < 0 ||
      seconds > 1e6 || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
    return std::nullopt;
  return static_cast<platform::Time>(std::llround(seconds * 1e12));
}

}  // namespace

std::optional<KeyCodes> LookupKey(std::string_view name) {
  for (const NamedKey& k : NamedKeys())
    if (SameName(k.name, name)) return k.codes;
  if (name.size() == 2 && (name[0] == 'F' || name[0] == 'f') && name[1] >= '1' && name[1] <= '9')
    return Plain(static_cast<std::uint8_t>(0x3B + name[1] - '1'));
  if (SameName(name, "F10")) return Plain(0x44);
  if (name.size() != 1) return std::nullopt;
  auto c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  if (c >= '1' && c <= '9') return Plain(static_cast<std::uint8_t>(0x02 + c - '1'));
  if (c == '0') return Plain(0x0B);
  for (std::size_t row = 0; row < 3; ++row) {
    std::size_t at = kLetterRows[row].find(c);
    if (at != std::string_view::npos)
      return Plain(static_cast<std::uint8_t>(kLetterRowStart[row] + at));
  }
  return std::nullopt;
}

std::string KeyNames() {
  std::string out;
  for (const NamedKey& k : NamedKeys()) {
    out += k.name;
    out += ", ";
  }
  return out + "F1..F10, A..Z, 0..9";
}

KeyScript ParseKeyScript(std::string_view text) {
  KeyScript script;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string_view entry = Trim(text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (entry.empty()) {
      if (Trim(text).empty()) break;
      script.error = "empty entry in key script";
      return script;
    }
    std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) {
      script.error = "key script entry without time: \"" + std::string(entry) + "\"";
      return script;
    }
    std::optional<platform::Time> at = ParseTime(Trim(entry.substr(0, colon)));
    if (!at) {
      script.error = "bad time in key script: \"" + std::string(entry) + "\"";
      return script;
    }
    std::string_view name = Trim(entry.substr(colon + 1));
    char action = 0;
    if (name.size() > 1 && (name.back() == '+' || name.back() == '-')) {
      action = name.back();
      name.remove_suffix(1);
    }
    std::optional<KeyCodes> codes = LookupKey(name);
    if (!codes) {
      script.error = "unknown key name in key script: \"" + std::string(name) + "\"";
      return script;
    }
    if (action != '-') script.events.push_back({*at, codes->press});
    if (action != '+')
      script.events.push_back({action ? *at : *at + kKeyTapLength, codes->release});
  }
  return script;
}

void ScheduleKeys(platform::Machine& m, const std::vector<KeyEvent>& events) {
  for (const KeyEvent& e : events) {
    m.sched().At(std::max(e.at, m.Now()), [&m, bytes = e.bytes] {
      for (std::uint8_t b : bytes) m.kbc().Send(b);
    });
  }
}

}  // namespace qor::frontend
