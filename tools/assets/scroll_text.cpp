#include "tools/assets/scroll_text.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "tools/assets/asset_error.h"

namespace qor::assets {

std::vector<std::uint8_t> CompileScrollText(const std::string& text, const CharMap& map,
                                            const std::filesystem::path& file) {
  const std::uint8_t blank = map.at(' ');
  std::vector<std::uint8_t> out{blank};
  bool restarted = false;
  bool joined_any = false;
  std::istringstream lines(text);
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto fault = [&](std::size_t col, const std::string& what) {
      return AssetError(
          file, "line " + std::to_string(n) + ", column " + std::to_string(col + 1) + ": " + what);
    };
    if (restarted) throw fault(0, "text after {RESTART}");
    if (joined_any) out.push_back(blank);
    joined_any = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (restarted) throw fault(i, "text after {RESTART}");
      if (line[i] == '{') {
        const std::size_t close = line.find('}', i);
        if (close == std::string::npos) throw fault(i, "'{' without '}'");
        const std::string tag = line.substr(i + 1, close - i - 1);
        if (tag == "PAUSE") {
          out.push_back(kCodePause);
        } else if (tag == "RING") {
          if (out.back() == kCodeRing) throw fault(i, "{RING} right after {RING}");
          out.push_back(kCodeRing);
        } else if (tag == "RESTART") {
          out.push_back(kCodeRestart);
          restarted = true;
        } else if (tag.rfind("BLANKS ", 0) == 0) {
          int count = 0;
          try {
            count = std::stoi(tag.substr(7));
          } catch (const std::exception&) {
            count = -1;
          }
          if (count < 1 || count > 1000) throw fault(i, "{BLANKS n} needs n from 1 to 1000");
          out.insert(out.end(), static_cast<std::size_t>(count), blank);
        } else {
          throw fault(i, "unknown markup {" + tag + "}");
        }
        i = close;
        continue;
      }
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
      const auto glyph = map.find(c);
      if (glyph == map.end())
        throw fault(i, std::string("character '") + line[i] + "' has no glyph in the font");
      out.push_back(glyph->second);
    }
  }
  if (!restarted) throw AssetError(file, "must end with {RESTART}");
  return out;
}

std::vector<std::uint8_t> ReadScrollText(const std::filesystem::path& file, const CharMap& map) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw AssetError(file, "cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  return CompileScrollText(text.str(), map, file);
}

}  // namespace qor::assets
