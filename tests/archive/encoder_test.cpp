// The encoder: round trips, the distances it reaches, and optimality against an
// exhaustive search (tiny inputs) and a plain shortest-path search (larger ones).
#include "tools/qorpack/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Random bytes with copies of an earlier block placed at exactly `distance`.
Bytes RepeatAt(std::size_t distance, std::size_t length, unsigned seed) {
  Bytes b = Random(distance + length + 64, seed);
  for (std::size_t i = 0; i < length; ++i) b[distance + 32 + i] = b[32 + i];
  return b;
}

Bytes Picture() {  // 320 x 200: flat areas, gradients, noise and repeated rows
  Bytes b(64000);
  std::mt19937 rng(7);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>((x / 9 + y / 13) % 40);
      if ((x - 160) * (x - 160) + (y - 100) * (y - 100) < 3600)
        v = static_cast<std::uint8_t>(rng() % 4 + 100);
      if (y % 50 > 45) v = b[static_cast<std::size_t>((y - 40) * 320 + x)];
      b[static_cast<std::size_t>(y * 320 + x)] = v;
    }
  }
  return b;
}

TEST(Encoder, RoundTripsEveryKindOfInput) {
  struct Case {
    std::string what;
    Bytes data;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {42}},
      {"all zero", Bytes(64000, 0)},
      {"random", Random(5000, 1)},
      {"period 2", {}},
      {"period 3", {}},
      {"picture", Picture()},
  };
  for (int i = 0; i < 3000; ++i) cases[4].data.push_back(i % 2 ? 0xAA : 0x55);
  for (int i = 0; i < 3000; ++i) cases[5].data.push_back(static_cast<std::uint8_t>("xyz"[i % 3]));
  for (std::size_t len : {271, 272, 273, 544, 545}) {
    Bytes b = Random(3, 9);
    b.insert(b.end(), len, 0x77);
    cases.push_back({"run " + std::to_string(len), b});
  }
  for (std::size_t d :
       {256, 257, 512, 513, 1024, 1025, 2048, 2049, 2304, 2305, 4096, 4097, 8192, 8193}) {
    for (std::size_t len : {2, 3, 273}) {
      cases.push_back({"distance " + std::to_string(d) + " length " + std::to_string(len),
                       RepeatAt(d, len, static_cast<unsigned>(d + len))});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes stream = pack::EncodeStream(c.data);
    std::uint32_t consumed = 0;
    const auto back = pack::DecodeStream(stream, 65536, &consumed);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.data);
    EXPECT_EQ(consumed, stream.size());
    EXPECT_EQ(stream.size(), pack::StreamSize(pack::OptimalParse(c.data)));
  }
  // The match search runs on several threads; the result must not depend on them.
  EXPECT_EQ(pack::EncodeStream(cases[6].data), pack::EncodeStream(cases[6].data));
}

TEST(Encoder, ReachesDistance8192ButNotBeyond) {
  const std::size_t len = 272;
  const Bytes at_8192 = RepeatAt(8192, len, 3);
  const Bytes at_8193 = RepeatAt(8193, len, 3);
  // A random byte costs 9 bits as a literal; one match codes the whole copy.
  EXPECT_LT(pack::EncodeStream(at_8192).size() + len, pack::EncodeStream(at_8193).size() + 10);
  EXPECT_GT(pack::EncodeStream(at_8193).size(), at_8193.size());
}

// ---- Optimality ---------------------------------------------------------------------

// Price of a token straight from the bit layout: bits and bytes.
struct Price {
  unsigned bits, bytes;
};
bool PriceOf(unsigned length, unsigned distance, Price& p) {
  if (length == 1) return p = {1, 1}, true;
  if (length == 2) {
    if (distance >= 2 && distance <= 256) return p = {3, 1}, true;
    if (distance >= 257 && distance <= 2304) return p = {6, 1}, true;
    return false;
  }
  if (length > 272 || distance < 1 || distance > 8192) return false;
  unsigned bits = 2;  // 0 1, then L
  bits += distance <= 512    ? 2
          : distance <= 1024 ? 3
          : distance <= 2048 ? 5
          : distance <= 4096 ? 7
                             : 8;
  unsigned bytes = 1;
  if (length <= 6) {
    bits += length - 2;
  } else if (length <= 8) {
    bits += 6;
  } else if (length <= 16) {
    bits += 9;
  } else {
    bits += 6;
    bytes += 1;
  }
  return p = {bits, bytes}, true;
}

unsigned Size(unsigned bits, unsigned bytes) {
  return bytes + 2 * (1 + bits / 16);
}

// Every valid token sequence of `data`, each written out and measured.
unsigned SmallestByExhaustiveSearch(const Bytes& data) {
  unsigned best = std::numeric_limits<unsigned>::max();
  std::vector<pack::Token> seq;
  std::function<void(std::size_t)> walk = [&](std::size_t i) {
    if (i == data.size()) {
      const Bytes stream = pack::WriteStream(seq, data);
      const auto back = pack::DecodeStream(stream);
      ASSERT_TRUE(back && *back == data);
      best = std::min<unsigned>(best, static_cast<unsigned>(stream.size()));
      return;
    }
    seq.push_back({1, 0});
    walk(i + 1);
    seq.pop_back();
    for (std::size_t d = 1; d <= i; ++d) {
      for (std::size_t len = 1; i + len <= data.size(); ++len) {
        if (data[i + len - 1] != data[i + len - 1 - d]) break;
        Price p;
        if (len < 2 || !PriceOf(static_cast<unsigned>(len), static_cast<unsigned>(d), p)) continue;
        seq.push_back({static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(d)});
        walk(i + len);
        seq.pop_back();
      }
    }
  };
  walk(0);
  return best;
}

TEST(Encoder, NoTokenSequenceIsShorterOnTinyInputs) {
  std::vector<Bytes> inputs;
  for (const char* s : {"", "a", "aa", "aaa", "abab", "aaaaaaaaa", "abcabcabc", "abaabbaab",
                        "aabbaabbaa", "abcdabcdab"}) {
    inputs.emplace_back(s, s + std::char_traits<char>::length(s));
  }
  for (unsigned bits = 0; bits < 128; ++bits) {  // every two-letter word of length 7
    Bytes b;
    for (int k = 0; k < 7; ++k) b.push_back((bits >> k) & 1 ? 'b' : 'a');
    inputs.push_back(b);
  }
  for (const Bytes& in : inputs) {
    SCOPED_TRACE(std::string(in.begin(), in.end()));
    EXPECT_EQ(pack::EncodeStream(in).size(), SmallestByExhaustiveSearch(in));
  }
}

// Shortest path over (position, bits used in the current word), trying every distance
// and every length at every position.
unsigned SmallestByPlainSearch(const Bytes& data) {
  const std::size_t n = data.size();
  constexpr unsigned kInf = std::numeric_limits<unsigned>::max();
  std::vector<unsigned> cost(16 * (n + 1), kInf);
  cost[0] = 0;
  auto relax = [&](std::size_t i, std::size_t len, Price p) {
    for (unsigned r = 0; r < 16; ++r) {
      const unsigned c = cost[16 * i + r];
      if (c == kInf) continue;
      const unsigned bits = r + p.bits;
      unsigned& to = cost[16 * (i + len) + bits % 16];
      to = std::min(to, c + p.bytes + 2 * (bits / 16));
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    relax(i, 1, {1, 1});
    // Per length the cheapest price over all distances (a length costs the same bytes
    // whatever the distance, so fewer bits is cheaper).
    std::vector<Price> cheapest(273, Price{kInf, kInf});
    for (std::size_t d = 1; d <= std::min<std::size_t>(i, 8192); ++d) {
      for (std::size_t len = 1; len <= 272 && i + len <= n; ++len) {
        if (data[i + len - 1] != data[i + len - 1 - d]) break;
        Price p;
        if (len >= 2 && PriceOf(static_cast<unsigned>(len), static_cast<unsigned>(d), p) &&
            p.bits < cheapest[len].bits) {
          cheapest[len] = p;
        }
      }
    }
    for (std::size_t len = 2; len <= 272; ++len) {
      if (cheapest[len].bits != kInf) relax(i, len, cheapest[len]);
    }
  }
  unsigned best = kInf;
  for (unsigned r = 0; r < 16; ++r) {
    if (cost[16 * n + r] != kInf) best = std::min(best, cost[16 * n + r] + Size(r + 3, 1));
  }
  return best;
}

TEST(Encoder, NoParseIsShorterOnLargerInputs) {
  // Random text over a small alphabet with copies at distances around every class
  // boundary, so every price and the word rounding take part.
  std::mt19937 rng(11);
  Bytes b;
  for (int i = 0; i < 9000; ++i) b.push_back(static_cast<std::uint8_t>('a' + rng() % 6));
  for (std::size_t d : {256, 257, 512, 513, 1024, 1025, 2048, 2049, 2304, 2305, 4096, 4097, 8192}) {
    const std::size_t at = 8300 + rng() % 600;
    const std::size_t len = 2 + rng() % 40;
    for (std::size_t k = 0; k < len && at + k < b.size(); ++k) b[at + k] = b[at + k - d];
  }
  // Over two letters nearly every position shares its first two bytes with thousands of
  // earlier ones, which sends the match search down its other path.
  Bytes two;
  for (int i = 0; i < 9000; ++i) two.push_back(static_cast<std::uint8_t>('a' + rng() % 2));
  const Bytes inputs[] = {b, Bytes(b.begin(), b.begin() + 1500), RepeatAt(300, 20, 5), two};
  for (const Bytes& in : inputs) {
    EXPECT_EQ(pack::EncodeStream(in).size(), SmallestByPlainSearch(in));
  }
}

}  // namespace
}  // namespace qor
