// The lines of the "/DIR" directory listing, in code page 437, with the colours they are
// drawn in. Shared by the program's listing and the packer's `list` command.
#pragma once

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "archive/format.h"

namespace qor::listing {

enum class Style {
  kTitle,    // white on blue
  kCredit,   // light grey on black
  kHeading,  // white on black
  kBody,     // light grey on black
};

struct Line {
  Style style;
  std::string text;
};

constexpr std::string_view kCredit = "(c) 1994 TORVA.";
constexpr std::string_view kHeader = "Name:    Packed  Original  Ratio  Off:    Crc:";
constexpr std::size_t kWidth = 47;

// A number right-aligned in `width` columns, as the text layer writes it.
inline std::string RightAligned(long long value, std::size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// Stored size per original size times 10000, rounded to the nearest whole number; an
// archive without entries has no original bytes and shows 0.
inline long long Ratio(std::uint32_t stored, std::uint32_t original) {
  if (original == 0) return 0;
  return std::llround(static_cast<double>(stored) * 10000.0 / static_cast<double>(original));
}

// The ratio's digits behind the literal point: four at least, zero-filled, so that .0534
// reads as such and keeps the line as wide as the others.
inline std::string RatioDigits(std::uint32_t stored, std::uint32_t original) {
  std::string s = std::to_string(Ratio(stored, original));
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s;
}

inline std::vector<Line> DirectoryListing(std::span<const archive_format::ArchiveEntry> entries) {
  const std::string single(kWidth, '\xC4');
  const std::string dbl(kWidth, '\xCD');
  std::vector<Line> out;
  out.push_back({Style::kTitle, "\xD5" + std::string(kWidth - 2, '\xCD') + "\xB8"});
  out.push_back({Style::kTitle, "\xB3" + std::string(7, ' ') + "TORVA Overlay Disksystem V0.1" +
                                    "\xE1" + std::string(8, ' ') + "\xB3"});
  out.push_back({Style::kTitle, "\xD4" + std::string(kWidth - 2, '\xCD') + "\xBE"});
  out.push_back({Style::kCredit, std::string(31, ' ') + std::string(kCredit)});
  out.push_back({Style::kHeading, ""});
  out.push_back({Style::kHeading, std::string(kHeader)});
  out.push_back({Style::kHeading, single});

  std::uint32_t stored_sum = 0, original_sum = 0;
  for (const auto& e : entries) {
    std::string line(e.NameView());
    if (e.Compressed()) {
      line += RightAligned(e.StoredSize, 7) + RightAligned(e.OriginalSize, 8) + "    ." +
              RatioDigits(e.StoredSize, e.OriginalSize);
    } else {
      line += "  -----" + RightAligned(e.OriginalSize, 8) + "    -----";
    }
    line += RightAligned(e.Offset, 8) + RightAligned(e.Check, 7);
    out.push_back({Style::kBody, line});
    stored_sum += e.StoredSize;
    original_sum += e.OriginalSize;
  }

  out.push_back({Style::kHeading, single});
  out.push_back({Style::kHeading, std::string(8, ' ') + RightAligned(stored_sum, 7) +
                                      RightAligned(original_sum, 8) + "    ." +
                                      RatioDigits(stored_sum, original_sum)});
  out.push_back({Style::kHeading, dbl});
  return out;
}

}  // namespace qor::listing
