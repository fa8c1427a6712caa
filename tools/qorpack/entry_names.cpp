#include "tools/qorpack/entry_names.h"

#include <cstdio>

namespace qor::pack {

bool IsPlainNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_{}~").find(c) != std::string_view::npos;
}

std::string EscapedName(std::string_view raw) {
  std::string out;
  for (const char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

std::string TrimmedName(const archive_format::ArchiveEntry& e) {
  std::string s(e.NameView());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string PlainFileName(const archive_format::ArchiveEntry& e) {
  std::string s = TrimmedName(e);
  for (char& c : s) {
    if (!IsPlainNameChar(c)) c = '_';
  }
  return s.empty() ? "_" : s;
}

}  // namespace qor::pack
