#include "tools/assets/frame_delta.h"

#include <algorithm>
#include <stdexcept>

#include "tools/assets/planar.h"

namespace qor::assets {
namespace {

constexpr int kMaxRunWords = kMaxRunBytes / 2;

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t GetWord(std::span<const std::uint8_t> s, std::size_t at) {
  if (at + 2 > s.size()) throw std::runtime_error("frame stream ends inside a frame");
  return static_cast<std::uint16_t>(s[at] | (s[at + 1] << 8));
}

}  // namespace

std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> before,
                                      std::span<const std::uint8_t> after) {
  const int words = static_cast<int>(std::min(before.size(), after.size()) / 2);
  std::vector<bool> dirty(static_cast<std::size_t>(words));
  int first = -1, last = -1;
  for (int i = 0; i < words; ++i) {
    dirty[i] = before[2 * i] != after[2 * i] || before[2 * i + 1] != after[2 * i + 1];
    if (dirty[i]) {
      if (first < 0) first = i;
      last = i;
    }
  }
  std::vector<std::uint8_t> out(4, 0);
  if (first < 0) return out;  // run count 0: nothing changes
  PutWord(out, 2, static_cast<std::uint16_t>(2 * first));
  int runs = 0;
  int i = first;
  while (i <= last) {
    if (dirty[i]) {
      int j = i;
      while (j <= last && j - i < kMaxRunWords) {
        if (dirty[j]) {
          ++j;
        } else if (j + 1 <= last && dirty[j + 1] && j - i + 2 <= kMaxRunWords) {
          j += 2;  // a single clean word costs as much to copy as to skip
        } else {
          break;
        }
      }
      const int n = j - i;
      out.push_back(static_cast<std::uint8_t>(2 * n + 1));
      for (int k = 2 * i; k < 2 * j; ++k) out.push_back(after[k]);
      ++runs;
      i = j;
    } else {
      int j = i;
      while (j <= last && !dirty[j]) ++j;
      for (int gap = j - i; gap > 0; gap -= kMaxRunWords) {
        out.push_back(static_cast<std::uint8_t>(2 * std::min(gap, kMaxRunWords)));
        ++runs;
      }
      i = j;
    }
  }
  PutWord(out, 0, static_cast<std::uint16_t>(runs));
  return out;
}

std::size_t DecodeFrame(std::span<const std::uint8_t> stream, std::size_t pos,
                        std::span<std::uint8_t> picture) {
  const std::uint16_t runs = GetWord(stream, pos);
  if (runs == kStreamEnd) return pos;
  std::size_t at = GetWord(stream, pos + 2);
  pos += 4;
  for (int r = 0; r < runs; ++r) {
    if (pos >= stream.size()) throw std::runtime_error("frame stream ends inside a frame");
    const std::uint8_t c = stream[pos++];
    if (c & 1) {
      const std::size_t n = 2 * std::size_t{static_cast<std::uint8_t>(c >> 1)};
      if (pos + n > stream.size()) throw std::runtime_error("frame stream ends inside a run");
      if (at + n > picture.size()) throw std::runtime_error("frame writes past the picture");
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(pos), n,
                  picture.begin() + static_cast<std::ptrdiff_t>(at));
      pos += n;
      at += n;
    } else {
      at += c;
    }
  }
  return pos;
}

std::vector<std::uint8_t> EncodeStream(const std::vector<std::vector<std::uint8_t>>& pictures) {
  std::vector<std::uint8_t> stream;
  std::vector<std::uint8_t> shown(kScreenBytes, 0);
  for (const auto& p : pictures) {
    const auto frame = EncodeFrame(shown, p);
    stream.insert(stream.end(), frame.begin(), frame.end());
    shown = p;
  }
  stream.push_back(0xFF);
  stream.push_back(0xFF);
  return stream;
}

std::vector<std::size_t> FrameOffsets(std::span<const std::uint8_t> stream) {
  std::vector<std::size_t> offsets;
  std::vector<std::uint8_t> scratch(kScreenBytes, 0);
  std::size_t pos = 0;
  while (true) {
    offsets.push_back(pos);
    const std::size_t next = DecodeFrame(stream, pos, scratch);
    if (next == pos) return offsets;
    pos = next;
  }
}

std::vector<std::vector<std::uint8_t>> SplitStream(std::span<const std::uint8_t> stream, int pieces,
                                                   std::size_t limit, const FrameCost& cost) {
  const std::vector<std::size_t> offsets = FrameOffsets(stream);
  // Items: the frames, the end mark joined to the last one.
  std::vector<std::size_t> cut(offsets.begin(), offsets.end() - 1);
  if (cut.empty()) cut.push_back(0);
  const std::size_t items = cut.size();
  auto end_of = [&](std::size_t item) { return item + 1 == items ? stream.size() : cut[item + 1]; };
  // Prefix sums of the items' costs.
  std::vector<std::size_t> weight(items + 1, 0);
  for (std::size_t k = 0; k < items; ++k) {
    const std::span<const std::uint8_t> item = stream.subspan(cut[k], end_of(k) - cut[k]);
    weight[k + 1] = weight[k] + (cost ? cost(item) : item.size());
  }
  auto size_of = [&](std::size_t a, std::size_t b) {  // items a..b-1
    return (b == items ? stream.size() : cut[b]) - cut[a];
  };
  auto fits_part = [&](std::size_t a, std::size_t b, std::size_t cap) {
    return size_of(a, b) <= limit && weight[b] - weight[a] <= cap;
  };
  auto greedy = [&](std::size_t cap) {
    std::vector<std::size_t> starts;
    std::size_t a = 0;
    while (a < items) {
      starts.push_back(a);
      std::size_t b = a + 1;
      if (!fits_part(a, b, cap)) return std::vector<std::size_t>{};
      while (b < items && fits_part(a, b + 1, cap)) ++b;
      a = b;
    }
    return starts;
  };
  // The smallest cap at which greedy packing needs no more than `pieces` parts.
  std::size_t lo = 0, hi = weight.back();
  auto fits = [&](std::size_t cap) {
    const auto s = greedy(cap);
    return !s.empty() && s.size() <= static_cast<std::size_t>(pieces);
  };
  if (!fits(hi)) return {};
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (fits(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  std::vector<std::size_t> starts = greedy(lo);
  // Too few parts: split the part with the most frames (any split stays under the cap).
  while (starts.size() < static_cast<std::size_t>(pieces)) {
    std::size_t best = starts.size(), best_items = 1;
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : items;
      if (end - starts[k] > best_items) best = k, best_items = end - starts[k];
    }
    if (best == starts.size()) break;
    starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(best) + 1,
                  starts[best] + best_items / 2);
  }
  std::vector<std::vector<std::uint8_t>> parts;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t a = cut[starts[k]];
    const std::size_t b = k + 1 < starts.size() ? cut[starts[k + 1]] : stream.size();
    parts.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(a),
                       stream.begin() + static_cast<std::ptrdiff_t>(b));
  }
  // Fewer frames than parts: the remaining parts are empty.
  while (parts.size() < static_cast<std::size_t>(pieces)) parts.emplace_back();
  return parts;
}

}  // namespace qor::assets
