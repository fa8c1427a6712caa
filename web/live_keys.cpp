#include "web/live_keys.h"

#include <utility>

#include "platform/vga.h"

namespace qor::web {

frontend::KeyEvent LiveKeys::Record(std::int64_t frame, std::string name, bool down,
                                    std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  entries_.push_back({frame, std::move(name), down});
  return {platform::Vga::FrameStart(frame), std::move(bytes)};
}

frontend::KeyEvent LiveKeys::Press(std::string_view code, std::string_view key, bool repeat,
                                   std::int64_t frame) {
  std::vector<std::uint8_t> bytes = held_.Press(code, key, repeat);
  // A repeat keeps the name the key went down with, whatever it types now.
  auto held = names_.find(code);
  std::string name =
      held != names_.end() ? held->second : std::string(KeyScriptName(code, key).value_or(""));
  if (held_.Holds(code)) names_.insert_or_assign(std::string(code), name);
  return Record(frame, std::move(name), true, std::move(bytes));
}

frontend::KeyEvent LiveKeys::Release(std::string_view code, std::int64_t frame) {
  auto held = names_.find(code);
  if (held == names_.end()) return {};
  std::string name = std::move(held->second);
  names_.erase(held);
  return Record(frame, std::move(name), false, held_.Release(code));
}

std::vector<frontend::KeyEvent> LiveKeys::ReleaseAll(std::int64_t frame) {
  std::vector<std::string> codes;
  for (const auto& [code, name] : names_) codes.push_back(code);
  std::vector<frontend::KeyEvent> events;
  for (const std::string& code : codes) events.push_back(Release(code, frame));
  return events;
}

std::string LiveKeys::Script(std::int64_t last) const {
  std::string script;
  for (const Entry& e : entries_) {
    if (e.frame > last || e.name.empty()) continue;
    if (!script.empty()) script += ',';
    script += "f" + std::to_string(e.frame) + ":" + e.name + (e.down ? "+" : "-");
  }
  return script;
}

int LiveKeys::Unnamed(std::int64_t last) const {
  int n = 0;
  for (const Entry& e : entries_) n += e.frame <= last && e.name.empty() ? 1 : 0;
  return n;
}

}  // namespace qor::web
