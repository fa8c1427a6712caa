// The decoder against streams written by hand from the bit layout, and the check value.
#include <gtest/gtest.h>

#include <string>

#include "archive/format.h"
#include "stream_fixture.h"
#include "tools/qorpack/encoder.h"

namespace qor {
namespace {

using testing::StreamFixture;
using Bytes = std::vector<std::uint8_t>;

Bytes Repeat(std::uint8_t b, std::size_t n) {
  return Bytes(n, b);
}

TEST(CheckValue, SeedPlusBytesTimesTheirPosition) {
  const std::string abc = "abc";
  EXPECT_EQ(
      archive_format::CheckValue({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
      25965);
  EXPECT_EQ(archive_format::CheckValue({}), 25375);
  // 255 * k summed over k = 1..600 wraps several times; each product is taken mod 65536.
  const Bytes ff(600, 0xFF);
  std::uint32_t s = 25375;
  for (std::uint32_t k = 1; k <= 600; ++k) s = (s + ((0xFFu * k) & 0xFFFF)) & 0xFFFF;
  EXPECT_EQ(archive_format::CheckValue(ff), s);
}

TEST(Unpack, DistanceOneLength272RepeatsTheLastByte) {
  // 'x', then 01 L=0xFF b=1 f=1 (h = 0xFF: distance 1), length 0000 0 1 byte 255 (272).
  StreamFixture s;
  s.Literal('x').Bits("01").Byte(0xFF).Bits("11").Bits("000001").Byte(255).End();
  std::uint32_t consumed = 0;
  const auto out = pack::DecodeStream(s.bytes(), 65536, &consumed);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, Repeat('x', 273));
  EXPECT_EQ(consumed, s.bytes().size());
}

TEST(Unpack, WordBoundaryBeforeTheByteOfAMatch) {
  // 14 literals use 14 bits; the match's two bits close the word, so the next word comes
  // from the stream before the match's byte L (0xFE: distance 2).
  StreamFixture s;
  const std::string lits = "abcdefghijklmn";
  for (char c : lits) s.Literal(static_cast<std::uint8_t>(c));
  s.Bits("00").Byte(0xFE).Bits("0").End();
  ASSERT_EQ(s.bytes()[2 + 14], 0x00);  // the second word sits between the literals and L
  const auto out = pack::DecodeStream(s.bytes());
  ASSERT_TRUE(out);
  EXPECT_EQ(std::string(out->begin(), out->end()), lits + "mn");
}

// A prefix of 8200 distinct-looking bytes as literals, then one match.
struct MatchCase {
  unsigned distance;
  unsigned length;
  const char* distance_bits;  // after 01 L: b, f, groups
  const char* length_bits;
  int length_byte;  // -1: none
};

class UnpackMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(UnpackMatch, CopiesFromTheCodedDistance) {
  const MatchCase c = GetParam();
  Bytes prefix(8200);
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    prefix[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 8) ^ (i >> 11));
  }
  StreamFixture s;
  for (auto b : prefix) s.Literal(b);
  s.Bits("01").Byte((65536 - c.distance) & 0xFF).Bits(c.distance_bits).Bits(c.length_bits);
  if (c.length_byte >= 0) s.Byte(static_cast<unsigned>(c.length_byte));
  s.End();
  Bytes want = prefix;
  for (unsigned i = 0; i < c.length; ++i) want.push_back(want[want.size() - c.distance]);
  const auto out = pack::DecodeStream(s.bytes());
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, want);
}

INSTANTIATE_TEST_SUITE_P(
    EveryClassBoundaryAndLengthCode, UnpackMatch,
    ::testing::Values(MatchCase{1, 3, "11", "1", -1}, MatchCase{512, 3, "01", "1", -1},
                      MatchCase{513, 3, "101", "1", -1}, MatchCase{1024, 3, "001", "1", -1},
                      MatchCase{1025, 3, "10011", "1", -1}, MatchCase{2048, 3, "00001", "1", -1},
                      MatchCase{2049, 3, "1001011", "1", -1},
                      MatchCase{4096, 3, "0000001", "1", -1},
                      MatchCase{4097, 3, "10010101", "1", -1},
                      MatchCase{8192, 3, "00000000", "1", -1}, MatchCase{5, 6, "11", "0001", -1},
                      MatchCase{5, 7, "11", "000010", -1}, MatchCase{5, 8, "11", "000011", -1},
                      MatchCase{5, 9, "11", "000000000", -1},
                      MatchCase{5, 16, "11", "000000111", -1}, MatchCase{5, 17, "11", "000001", 0},
                      MatchCase{300, 272, "01", "000001", 255}));

TEST(Unpack, TwoByteCodes) {
  Bytes prefix(2400);
  for (std::size_t i = 0; i < prefix.size(); ++i)
    prefix[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
  struct Case {
    unsigned distance;
    const char* tail;  // bits after L
  };
  for (const Case c : {Case{2, "0"}, Case{256, "0"}, Case{257, "1111"}, Case{2304, "1000"}}) {
    SCOPED_TRACE(c.distance);
    StreamFixture s;
    for (auto b : prefix) s.Literal(b);
    s.Bits("00").Byte((65536 - c.distance) & 0xFF).Bits(c.tail).End();
    Bytes want = prefix;
    for (int i = 0; i < 2; ++i) want.push_back(want[want.size() - c.distance]);
    const auto out = pack::DecodeStream(s.bytes());
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, want);
  }
}

TEST(Unpack, BrokenStreamsFailWithoutWritingPastTheirLimit) {
  struct Case {
    const char* what;
    Bytes stream;
    std::uint32_t limit;
  };
  StreamFixture before_start;  // distance 2 after one byte
  before_start.Literal('a').Bits("00").Byte(0xFE).Bits("0").End();
  StreamFixture no_end;  // literals, then the bytes run out
  no_end.Literal('a').Literal('b');
  StreamFixture long_run;  // 'x' and 272 more: 273 bytes
  long_run.Literal('x').Bits("01").Byte(0xFF).Bits("11").Bits("000001").Byte(255).End();
  StreamFixture two;  // two literals and the end code
  two.Literal('a').Literal('b').End();
  Bytes cut = long_run.bytes();
  cut.pop_back();  // the end code's byte is missing
  const Case cases[] = {
      {"match before the output", before_start.bytes(), 65536},
      {"no end code", no_end.bytes(), 65536},
      {"end code cut", cut, 65536},
      {"empty", {}, 65536},
      {"one byte", {0x01}, 65536},
      {"match past the limit", long_run.bytes(), 272},
      {"literal past the limit", two.bytes(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(pack::DecodeStream(c.stream, c.limit));
  }
  EXPECT_TRUE(pack::DecodeStream(long_run.bytes(), 273));
  EXPECT_TRUE(pack::DecodeStream(two.bytes(), 2));
}

TEST(Unpack, RefillAfterTheLastBitNeedsNoWord) {
  // 13 literals and the end code's three bits fill the word exactly; the decoder would
  // load another word, but nothing more is taken, so a stream without it still decodes.
  StreamFixture s;
  for (int i = 0; i < 13; ++i) s.Literal('a' + i);
  s.End();
  Bytes stream = s.bytes();
  ASSERT_EQ(stream.size(), 2 + 13 + 1 + 2u);
  std::uint32_t consumed = 0;
  ASSERT_TRUE(pack::DecodeStream(stream, 65536, &consumed));
  EXPECT_EQ(consumed, stream.size());
  stream.resize(stream.size() - 2);
  const auto out = pack::DecodeStream(stream);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 13u);
}

}  // namespace
}  // namespace qor
