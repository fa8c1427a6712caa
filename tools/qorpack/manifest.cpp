#include "tools/qorpack/manifest.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/host_output.h"
#include "tools/qorpack/archive_file.h"

namespace qor::pack {

std::vector<ManifestLine> ParseManifest(const std::string& text,
                                        const std::filesystem::path& base) {
  std::vector<ManifestLine> out;
  std::vector<std::pair<std::array<char, 8>, int>> names;  // as stored, and the line
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string where = "manifest line " + std::to_string(number) + ": ";
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty() || w[0][0] == '#') continue;
    if (w.size() < 3 || w.size() > 4) {
      throw PackError(where + "expected NAME SOURCE compressed|stored [DECLARED-SIZE]");
    }
    ManifestLine m;
    m.name = w[0];
    std::array<char, 8> stored;
    try {
      stored = EntryName(m.name);
    } catch (const PackError& e) {
      throw PackError(where + e.what());
    }
    for (const auto& [earlier, line_of] : names) {
      if (earlier == stored) {
        throw PackError(where + "resource name '" + m.name + "' is given on line " +
                        std::to_string(line_of) + " already (names count in upper case)");
      }
    }
    names.emplace_back(stored, number);
    m.source = base / w[1];
    if (w[2] == "compressed") {
      m.compress = true;
    } else if (w[2] == "stored") {
      m.compress = false;
    } else {
      throw PackError(where + "'" + w[2] + "' is neither compressed nor stored");
    }
    if (w.size() == 4) {
      unsigned value = 0;
      const auto [end, ec] = std::from_chars(w[3].data(), w[3].data() + w[3].size(), value);
      if (ec != std::errc{} || end != w[3].data() + w[3].size() || value > 0xFFFF) {
        throw PackError(where + "declared size '" + w[3] + "' is not a number up to 65535");
      }
      m.declared_size = static_cast<std::uint16_t>(value);
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path, std::size_t limit) {
  const std::string more = path.string() + " holds more than " + std::to_string(limit) + " bytes";
  std::FILE* f = OpenToRead(path);
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t kPiece = 1 << 16;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + std::min(kPiece, limit + 1 - had));
    const std::size_t got = std::fread(bytes.data() + had, 1, bytes.size() - had, f);
    bytes.resize(had + got);
    if (got == 0 || bytes.size() > limit) break;
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw PackError("cannot read " + path.string());
  if (bytes.size() > limit) throw PackError(more);
  return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // Through the host output door: a link standing there is not followed, a FIFO or a
  // device is refused, and a file that cannot be written whole is not left behind.
  if (const std::string why = platform::WriteHostFile(path, bytes); !why.empty())
    throw PackError(why);
}

std::vector<ResourceInput> LoadManifest(const std::filesystem::path& manifest) {
  const auto text = ReadFileBytes(manifest, kMaxManifestBytes);
  std::vector<ResourceInput> out;
  for (const ManifestLine& m :
       ParseManifest(std::string(text.begin(), text.end()), manifest.parent_path())) {
    std::vector<std::uint8_t> data;
    try {
      data = ReadFileBytes(m.source, 0xFFFF);
    } catch (const PackError& e) {
      throw PackError(m.name + ": " + e.what());
    }
    out.push_back(ResourceInput{m.name, std::move(data), m.compress, m.declared_size});
  }
  return out;
}

}  // namespace qor::pack
