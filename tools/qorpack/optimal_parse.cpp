// The optimal parse: match lengths for every distance range that has a price of its own,
// then a shortest path over (position, bit count in the current word).
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>

#include "tools/qorpack/encoder.h"

namespace qor::pack {
namespace {

// Distance ranges whose longest match each position needs: every boundary where the
// price of some length changes. Long classes end at 512, 1024, 2048, 4096, 8192; the
// two-byte codes cover 2..256 and 257..2304; distance 1 has no two-byte code.
constexpr std::array<u32, 8> kRangeEnd{1, 256, 512, 1024, 2048, 2304, 4096, 8192};
constexpr std::size_t kRanges = kRangeEnd.size();

// Long match classes as groups of ranges: class c spans ranges [kClassFirst[c],
// kClassFirst[c + 1]).
constexpr std::array<std::size_t, 6> kClassFirst{0, 3, 4, 5, 7, 8};

struct Longest {
  u16 length = 0;
  u16 distance = 0;
};

// Longest matches at every position for the distances d_lo..d_hi, which all lie in one
// range; the smallest distance wins among equal lengths.
void ScanDistances(std::span<const u8> data, u32 d_lo, u32 d_hi, std::vector<Longest>& out) {
  const u32 n = static_cast<u32>(data.size());
  out.assign(n, Longest{});
  for (u32 d = d_lo; d <= d_hi && d < n; ++d) {
    // Walking backwards, `run` is how many bytes from i on equal the bytes d earlier.
    u32 run = 0;
    const u16 dd = static_cast<u16>(d);
    for (u32 i = n; i-- > d;) {
      run = data[i] == data[i - d] ? std::min(run + 1, kMaxLength) : 0;
      if (run > out[i].length) out[i] = Longest{static_cast<u16>(run), dd};
    }
  }
}

using Matches = std::array<std::vector<Longest>, kRanges>;

// best[r][i]: the longest match (capped at 272) at position i with a distance in range r,
// with the smallest distance that reaches it.
//
// Every distance against every position, in slices on a few threads; slices of one range
// are merged in distance order, so the result does not depend on the threads. The cost
// is fixed: 8192 steps per position.
Matches ScanAllDistances(std::span<const u8> data) {
  struct Slice {
    std::size_t range;
    u32 d_lo, d_hi;
    std::vector<Longest> found;
  };
  constexpr u32 kSliceWidth = 512;
  std::vector<Slice> slices;
  u32 first = 1;
  for (std::size_t r = 0; r < kRanges; ++r) {
    for (u32 lo = first; lo <= kRangeEnd[r]; lo += kSliceWidth) {
      slices.push_back(Slice{r, lo, std::min(kRangeEnd[r], lo + kSliceWidth - 1), {}});
    }
    first = kRangeEnd[r] + 1;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < slices.size();) {
      ScanDistances(data, slices[k].d_lo, slices[k].d_hi, slices[k].found);
    }
  };
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();

  const std::size_t n = data.size();
  std::array<std::vector<Longest>, kRanges> best;
  for (auto& b : best) b.assign(n, Longest{});
  for (const Slice& s : slices) {
    auto& b = best[s.range];
    for (std::size_t i = 0; i < n; ++i) {
      if (s.found[i].length > b[i].length) b[i] = s.found[i];
    }
  }
  return best;
}

// The same result from the earlier positions that share the two bytes at each position
// (only they can start a match of two or more). Walking backwards, the match length at
// (i, d) is one more than at (i + 1, d), which is in the previous position's list when
// that one also shares its two bytes, and 1 otherwise. The cost is the number of such
// pairs, small for most data but up to 8192 per position for long runs.
Matches FollowPairs(std::span<const u8> data) {
  const u32 n = static_cast<u32>(data.size());
  Matches best;
  for (auto& b : best) b.assign(n, Longest{});
  if (n < 2) return best;
  std::array<u8, kMaxDistance + 1> range_of{};
  for (u32 d = 1, r = 0; d <= kMaxDistance; ++d) {
    while (d > kRangeEnd[r]) ++r;
    range_of[d] = static_cast<u8>(r);
  }
  auto key = [&](u32 i) { return u32{data[i]} | (u32{data[i + 1]} << 8); };
  std::vector<int32_t> prev(n - 1, -1);
  std::vector<int32_t> last(65536, -1);
  for (u32 i = 0; i + 1 < n; ++i) {
    prev[i] = last[key(i)];
    last[key(i)] = static_cast<int32_t>(i);
  }
  std::vector<Longest> here, next;  // (distance ascending, match length)
  for (u32 i = n - 1; i-- > 0;) {
    here.clear();
    std::size_t k = 0;
    for (int32_t j = prev[i]; j >= 0 && i - static_cast<u32>(j) <= kMaxDistance; j = prev[j]) {
      const u16 d = static_cast<u16>(i - static_cast<u32>(j));
      while (k < next.size() && next[k].distance < d) ++k;
      const u32 after = k < next.size() && next[k].distance == d ? next[k].length : 1;
      const u16 len = static_cast<u16>(std::min(after + 1, kMaxLength));
      here.push_back(Longest{len, d});
      Longest& b = best[range_of[d]][i];
      if (len > b.length) b = Longest{len, d};
    }
    std::swap(here, next);
  }
  return best;
}

// FollowPairs when the pairs are few, else the fixed-cost scan; both give the same result.
Matches LongestMatches(std::span<const u8> data) {
  const u32 n = static_cast<u32>(data.size());
  std::uint64_t pairs = 0;
  if (n >= 2) {
    std::vector<u32> in_window(65536, 0);
    auto key = [&](u32 i) { return u32{data[i]} | (u32{data[i + 1]} << 8); };
    for (u32 i = 0; i + 1 < n; ++i) {
      if (i > kMaxDistance) --in_window[key(i - kMaxDistance - 1)];
      pairs += in_window[key(i)];
      ++in_window[key(i)];
    }
  }
  return pairs < std::uint64_t{n} * 1024 ? FollowPairs(data) : ScanAllDistances(data);
}

constexpr u32 kInf = std::numeric_limits<u32>::max();

struct Step {
  u16 length = 0;
  u16 distance = 0;
  u8 from_residue = 0;
};

}  // namespace

std::vector<Token> OptimalParse(std::span<const u8> data) {
  const u32 n = static_cast<u32>(data.size());
  const auto best = LongestMatches(data);

  // cost[16 * i + r]: fewest bytes (two per bit word after the first) to code data[0, i)
  // with r bits of the current word used.
  std::vector<u32> cost(16 * (std::size_t{n} + 1), kInf);
  std::vector<Step> step(cost.size());
  cost[0] = 0;

  auto relax = [&](u32 i, u32 length, u32 distance, Cost price) {
    const std::size_t from = 16 * std::size_t{i};
    const std::size_t to = 16 * (std::size_t{i} + length);
    for (u32 r = 0; r < 16; ++r) {
      const u32 c = cost[from + r];
      if (c == kInf) continue;
      const u32 bits = r + price.bits;
      const u32 nc = c + price.bytes + 2 * (bits / 16);
      const std::size_t at = to + (bits % 16);
      if (nc < cost[at]) {
        cost[at] = nc;
        step[at] = Step{static_cast<u16>(length), static_cast<u16>(distance), static_cast<u8>(r)};
      }
    }
  };

  // Prices of long matches by class (its largest distance stands for it) and length.
  std::array<std::array<Cost, kMaxLength + 1>, 5> long_price{};
  constexpr std::array<u16, 5> kClassDistance{512, 1024, 2048, 4096, 8192};
  for (std::size_t c = 0; c < 5; ++c) {
    for (u32 len = 3; len <= kMaxLength; ++len) {
      long_price[c][len] = *TokenCost(Token{static_cast<u16>(len), kClassDistance[c]});
    }
  }
  const Cost literal = *TokenCost(Token{1, 0});

  for (u32 i = 0; i < n; ++i) {
    relax(i, 1, 0, literal);

    // Length 2: the near code if any distance in 2..256 matches, else the far code.
    if (best[1][i].length >= 2) {
      relax(i, 2, best[1][i].distance, *TokenCost(Token{2, best[1][i].distance}));
    } else {
      for (std::size_t r = 2; r <= 5; ++r) {
        if (best[r][i].length >= 2) {
          relax(i, 2, best[r][i].distance, *TokenCost(Token{2, best[r][i].distance}));
          break;
        }
      }
    }

    // Longer: for each length the cheapest class that reaches it; any distance of a class
    // costs the same, so its longest match stands for all.
    std::array<Longest, 5> cls{};
    for (std::size_t c = 0; c < 5; ++c) {
      for (std::size_t r = kClassFirst[c]; r < kClassFirst[c + 1]; ++r) {
        if (best[r][i].length > cls[c].length) cls[c] = best[r][i];
      }
    }
    std::size_t c = 0;
    const u32 top = std::min<u32>(kMaxLength, n - i);
    for (u32 len = 3; len <= top; ++len) {
      while (c < 5 && cls[c].length < len) ++c;
      if (c == 5) break;
      relax(i, len, cls[c].distance, long_price[c][len]);
    }
  }

  // The end code closes the stream; the first word is counted once here.
  u32 best_total = kInf;
  u32 best_r = 0;
  for (u32 r = 0; r < 16; ++r) {
    const u32 c = cost[16 * std::size_t{n} + r];
    if (c == kInf) continue;
    const u32 total = c + 1 + 2 * ((r + 3) / 16) + 2;
    if (total < best_total) {
      best_total = total;
      best_r = r;
    }
  }

  std::vector<Token> tokens;
  u32 i = n, r = best_r;
  while (i > 0) {
    const Step s = step[16 * std::size_t{i} + r];
    tokens.push_back(Token{s.length, s.distance});
    i -= s.length;
    r = s.from_residue;
  }
  std::reverse(tokens.begin(), tokens.end());
  return tokens;
}

}  // namespace qor::pack
