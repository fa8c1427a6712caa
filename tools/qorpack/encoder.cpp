#include "tools/qorpack/encoder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "archive/format.h"
#include "archive/unpack.h"

namespace qor::pack {
namespace {

// Long matches: the distance classes by their largest distance and the bits they take
// after the two token bits (b, f and the groups of t and b).
struct DistanceClass {
  u32 max_distance;
  u32 bits;
};
constexpr std::array<DistanceClass, 5> kLongClasses{
    {{512, 2}, {1024, 3}, {2048, 5}, {4096, 7}, {8192, 8}}};

constexpr u32 kShortNearMax = 256;  // code 000: length 2, distance 2..256
constexpr u32 kShortFarMax = 2304;  // code 001: length 2, distance 257..2304
constexpr Cost kLiteralCost{1, 1};
constexpr Cost kEndCost{3, 1};

// Length code of a long match: bits, and whether a length byte follows.
Cost LongLengthCost(u32 length) {
  if (length <= 6) return {length - 2, 0};
  if (length <= 8) return {6, 0};
  if (length <= 16) return {9, 0};
  return {6, 1};
}

int LongClassOf(u32 distance) {
  for (std::size_t c = 0; c < kLongClasses.size(); ++c) {
    if (distance <= kLongClasses[c].max_distance) return static_cast<int>(c);
  }
  return -1;
}

class BitWriter {
 public:
  BitWriter() : out_(2, 0) {}
  void Bit(u32 b) {
    if (b) out_[word_ + count_ / 8] |= static_cast<u8>(1u << (count_ % 8));
    if (++count_ == 16) {
      // The decoder loads the next word the moment it has taken this bit.
      word_ = out_.size();
      out_.push_back(0);
      out_.push_back(0);
      count_ = 0;
    }
  }
  void Bits(u32 value, int n) {  // most significant first
    for (int i = n - 1; i >= 0; --i) Bit((value >> i) & 1u);
  }
  void Byte(u32 b) { out_.push_back(static_cast<u8>(b)); }
  std::vector<u8> Take() { return std::move(out_); }

 private:
  std::vector<u8> out_;
  std::size_t word_ = 0;
  u32 count_ = 0;
};

void WriteToken(BitWriter& w, Token t, u8 literal) {
  if (t.length == 1) {
    w.Bit(1);
    w.Byte(literal);
    return;
  }
  const u32 x = 65536 - t.distance;  // 256 * h + L
  const u32 high = x >> 8;
  const u32 low = x & 0xFF;
  w.Bit(0);
  if (t.length == 2) {
    w.Bit(0);
    w.Byte(low);
    if (t.distance <= kShortNearMax) {
      w.Bit(0);
    } else {
      w.Bit(1);
      w.Bits(high - 0xF7, 3);
    }
    return;
  }
  w.Bit(1);
  w.Byte(low);
  // After b, class 0 sends f = 1; the others f = 0, then one group (t = 0, one more bit
  // of h) per class step above 1, and a closing t = 1 unless all three groups were sent.
  const int c = LongClassOf(t.distance);
  constexpr std::array<u32, 5> kBase{0xFE, 0xFC, 0xF8, 0xF0, 0xE0};
  const u32 v = high - kBase[c];
  const int groups = std::max(0, c - 1);
  w.Bit(v >> groups);
  w.Bit(c == 0 ? 1 : 0);
  if (c > 0) {
    for (int g = groups - 1; g >= 0; --g) {
      w.Bit(0);
      w.Bit((v >> g) & 1u);
    }
    if (groups < 3) w.Bit(1);
  }
  const u32 len = t.length;
  if (len <= 6) {
    w.Bits(1, static_cast<int>(len - 2));  // len - 3 zeros, then a one
  } else {
    w.Bits(0, 4);
    if (len <= 8) {
      w.Bit(1);
      w.Bit(len - 7);
    } else if (len <= 16) {
      w.Bit(0);
      w.Bit(0);
      w.Bits(len - 9, 3);
    } else {
      w.Bit(0);
      w.Bit(1);
      w.Byte(len - 17);
    }
  }
}

void WriteEnd(BitWriter& w) {
  w.Bit(0);
  w.Bit(0);
  w.Byte(0xFF);
  w.Bit(0);
}

}  // namespace

std::optional<Cost> TokenCost(Token t) {
  if (t.length == 1 && t.distance == 0) return kLiteralCost;
  if (t.distance < 1 || t.distance > kMaxDistance || t.length < 2 || t.length > kMaxLength) {
    return std::nullopt;
  }
  if (t.length == 2) {
    if (t.distance < 2 || t.distance > kShortFarMax) return std::nullopt;
    return t.distance <= kShortNearMax ? Cost{3, 1} : Cost{6, 1};
  }
  const Cost len = LongLengthCost(t.length);
  return Cost{2 + kLongClasses[LongClassOf(t.distance)].bits + len.bits, 1 + len.bytes};
}

u32 StreamSize(std::span<const Token> tokens) {
  u32 bits = kEndCost.bits, bytes = kEndCost.bytes;
  for (Token t : tokens) {
    const Cost c = *TokenCost(t);
    bits += c.bits;
    bytes += c.bytes;
  }
  return bytes + 2 * (1 + bits / 16);
}

std::vector<u8> WriteStream(std::span<const Token> tokens, std::span<const u8> data) {
  BitWriter w;
  std::size_t pos = 0;
  for (Token t : tokens) {
    WriteToken(w, t, t.length == 1 ? data[pos] : 0);
    pos += t.length;
  }
  WriteEnd(w);
  return w.Take();
}

std::vector<u8> EncodeStream(std::span<const u8> data) {
  const std::vector<Token> tokens = OptimalParse(data);
  return WriteStream(tokens, data);
}

std::vector<u8> CompressEntry(std::span<const u8> data) {
  std::vector<u8> out(archive_format::kPackTag.begin(), archive_format::kPackTag.end());
  const u32 n = static_cast<u32>(data.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(n >> (8 * i)));
  const std::vector<u8> stream = EncodeStream(data);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

namespace {
struct SpanSource {
  std::span<const u8> s;
  u8 At(u32 i) const { return s[i]; }
};
struct VectorSink {
  std::vector<u8> v;
  u8 Get(u32 i) const { return v[i]; }
  void Put(u32 i, u8 b) {
    if (i >= v.size()) v.resize(std::max<std::size_t>(i + 1, v.size() * 2));
    v[i] = b;
  }
};
}  // namespace

std::optional<std::vector<u8>> DecodeStream(std::span<const u8> stream, u32 limit, u32* consumed) {
  SpanSource in{stream};
  VectorSink out;
  const unpack::Result r = unpack::Unpack(in, static_cast<u32>(stream.size()), out, limit);
  if (consumed) *consumed = r.consumed;
  if (!r.ok()) return std::nullopt;
  out.v.resize(r.produced);
  return std::move(out.v);
}

}  // namespace qor::pack
