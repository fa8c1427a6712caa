// Upper case as DOS and the program's run time know it: the letters a to z change and
// nothing else does (no code page, no locale).
#pragma once

#include <string>
#include <string_view>

namespace qor::platform {

inline std::string UpCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace qor::platform
