// The keys a host holds down, by the host's own key identity, so that each goes up with
// the break codes of the way it went down (Pause pressed with Ctrl goes up as Break even
// when Ctrl went up first), and all of them when the host loses the keyboard. A held key
// repeats the make codes it went down with, as the keyboard's typematic repeat does (a
// '+' that goes down as the keypad's repeats as it, whatever the host's key types by
// then); a key without break codes (Pause alone) does not repeat.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "frontend/realtime/key_script.h"

namespace qor::frontend {

template <typename Id>
class HeldKeyCodes {
 public:
  // The bytes for key `id` going down (repeat: held on) with `codes`, its PC codes now.
  std::vector<std::uint8_t> Press(const Id& id, const std::optional<KeyCodes>& codes, bool repeat) {
    if (auto it = held_.find(id); it != held_.end()) return it->second.press;
    if (!codes) return {};
    if (repeat && codes->release.empty()) return {};
    if (!codes->release.empty()) held_.try_emplace(id, *codes);
    return codes->press;
  }
  std::vector<std::uint8_t> Release(const Id& id) {
    auto it = held_.find(id);
    if (it == held_.end()) return {};
    std::vector<std::uint8_t> bytes = std::move(it->second.release);
    held_.erase(it);
    return bytes;
  }
  // The break codes of every key still down; none is held afterwards.
  std::vector<std::uint8_t> ReleaseAll() {
    std::vector<std::uint8_t> bytes;
    for (const auto& [id, codes] : held_)
      bytes.insert(bytes.end(), codes.release.begin(), codes.release.end());
    held_.clear();
    return bytes;
  }
  bool Holds(const Id& id) const { return held_.contains(id); }

 private:
  std::map<Id, KeyCodes> held_;
};

}  // namespace qor::frontend
