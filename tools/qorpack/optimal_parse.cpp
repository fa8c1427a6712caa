// The optimal parse: match lengths for every distance range that has a price of its own,
// then a shortest path over (position, bit count in the current word).
#include <algorithm>
#include <array>
#include <atomic>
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

// best[r][i]: the longest match (capped at 272) at position i with a distance in range r,
// with the smallest distance that reaches it. The distances are scanned in slices on a
// few threads; slices of one range are merged in distance order, so the result does not
// depend on the threads.
std::array<std::vector<Longest>, kRanges> LongestMatches(std::span<const u8> data) {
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

  for (u32 i = 0; i < n; ++i) {
    relax(i, 1, 0, *TokenCost(Token{1, 0}));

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
      relax(i, len, cls[c].distance, *TokenCost(Token{static_cast<u16>(len), cls[c].distance}));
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
