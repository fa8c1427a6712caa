// The keys a visitor presses in the page, on their way to the machine and into a key
// script. A key that comes in while the machine waits at the end of display frame N
// reaches the keyboard controller when frame N + 1 starts, which is where the key script
// entry "fN+1:Name+" puts it: a run of the script on a fresh machine gets every key at the
// same emulated time as the live run did, so it shows the same frames.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/realtime/key_script.h"
#include "web/web_keys.h"

namespace qor::web {

class LiveKeys {
 public:
  // A browser key going down (`repeat`: held on) or up in display frame `frame`; the
  // bytes are due at that frame's start (none when the key sends nothing).
  frontend::KeyEvent Press(std::string_view code, std::string_view key, bool repeat,
                           std::int64_t frame);
  frontend::KeyEvent Release(std::string_view code, std::int64_t frame);
  // Every key still down goes up, in the order of their codes.
  std::vector<frontend::KeyEvent> ReleaseAll(std::int64_t frame);

  // The keys that came in up to frame `last` as key script entries, "f12:Down+,f15:Down-"
  // (empty for none).
  std::string Script(std::int64_t last) const;
  // How many of the keys up to frame `last` the key script has no name for, and so are
  // not in Script.
  int Unnamed(std::int64_t last) const;

 private:
  struct Entry {
    std::int64_t frame;
    std::string name;  // empty: a key without a name
    bool down;
  };
  frontend::KeyEvent Record(std::int64_t frame, std::string name, bool down,
                            std::vector<std::uint8_t> bytes);

  DomHeldKeys held_;
  std::map<std::string, std::string, std::less<>> names_;  // held keys' names, by code
  std::vector<Entry> entries_;
};

}  // namespace qor::web
