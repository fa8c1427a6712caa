// The module built from a tiny score and two hand-made samples, byte for byte: title,
// sample headers with big-endian word counts, song length, order table, signature, the
// packed notes and the sample data behind the patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/music/module_file.h"

namespace qor::music {
namespace {

using Bytes = std::vector<std::uint8_t>;

class TinyModule : public ::testing::Test {
 protected:
  void SetUp() override {
    Instrument kick{1, "kick", 50, {{1, 2, 3, -1, -2, -3}, 0, 0}, 1};
    Instrument pad{0x11, "pad", 64, {std::vector<std::int8_t>(20, 5), 4, 12}, 2};
    instruments.Add(pad);
    instruments.Add(kick);
    Faults faults;
    score = ReadScore(
        "title tiny tune\n"
        "pattern x\n"
        "00  C-1 01 F06 | B-3 11 C37 | ... .. ... | ... .. ...\n"
        "01  ... .. ... | ... .. ... | A#2 .. C20 | ... .. B01\n"
        "pattern y\n"
        "00  ... .. ... | ... .. ... | ... .. ... | ... .. B00\n"
        "order x y x\n",
        "tiny.txt", faults);
    ASSERT_TRUE(faults.Empty()) << Describe(faults.List()[0]);
    module = BuildModule(score, instruments);
  }
  Bytes At(std::size_t offset, std::size_t count) const {
    return Bytes(module.begin() + static_cast<std::ptrdiff_t>(offset),
                 module.begin() + static_cast<std::ptrdiff_t>(offset + count));
  }
  InstrumentSet instruments;
  Score score;
  Bytes module;
};

TEST_F(TinyModule, SizeIsHeaderPatternsAndSamples) {
  EXPECT_EQ(module.size(), 1084u + 2 * 1024 + 6 + 20);
}

TEST_F(TinyModule, TitleAndSignature) {
  EXPECT_EQ(At(0, 20),
            Bytes({'t', 'i', 'n', 'y', ' ', 't', 'u', 'n', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(At(1080, 4), Bytes({'M', '.', 'K', '.'}));
}

TEST_F(TinyModule, SampleHeaders) {
  // Instrument 1: 3 words, volume 50, plays once (repeat 0, length 1 word).
  EXPECT_EQ(At(20, 5), Bytes({'k', 'i', 'c', 'k', 0}));
  EXPECT_EQ(At(42, 8), Bytes({0, 3, 0, 50, 0, 0, 0, 1}));
  // Instrument 2 is empty.
  EXPECT_EQ(At(50, 30), [] {
    Bytes b(30, 0);
    b[29] = 1;
    return b;
  }());
  // Instrument 17: 10 words, volume 64, loop from word 2 for 6 words.
  EXPECT_EQ(At(20 + 16 * 30, 4), Bytes({'p', 'a', 'd', 0}));
  EXPECT_EQ(At(20 + 16 * 30 + 22, 8), Bytes({0, 10, 0, 64, 0, 2, 0, 6}));
}

TEST_F(TinyModule, SongLengthAndOrderTable) {
  EXPECT_EQ(module[950], 3);
  Bytes order(128, 0);
  order[1] = 1;
  EXPECT_EQ(At(952, 128), order);
}

TEST_F(TinyModule, PatternNotes) {
  // C-1 = period 856 (0x358), instrument 1, F06.
  EXPECT_EQ(At(1084, 4), Bytes({0x03, 0x58, 0x1F, 0x06}));
  // B-3 = period 113, instrument 0x11: bit 4 in byte 0, bits 0..3 in byte 2's high nibble.
  EXPECT_EQ(At(1084 + 4, 4), Bytes({0x10, 0x71, 0x1C, 0x37}));
  // Row 1: A#2 = period 240 without instrument, C20; B01 on channel 4.
  EXPECT_EQ(At(1084 + 16 + 8, 8), Bytes({0x00, 0xF0, 0x0C, 0x20, 0x00, 0x00, 0x0B, 0x01}));
  EXPECT_EQ(At(1084 + 32, 1024 - 32), Bytes(1024 - 32, 0));
  // Pattern y: only B00 on channel 4 of row 0.
  EXPECT_EQ(At(2108, 16), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0x00}));
}

TEST_F(TinyModule, SampleDataFollowsInInstrumentOrder) {
  EXPECT_EQ(At(3132, 6), Bytes({1, 2, 3, 0xFF, 0xFE, 0xFD}));
  EXPECT_EQ(At(3138, 20), Bytes(20, 5));
}

TEST(PatternNumbers, FollowFirstUseAndUnplayedPatternsAreNotStored) {
  Faults faults;
  const Score score = ReadScore(
      "pattern unused\n"
      "pattern second\n"
      "00  ... .. ... | ... .. ... | ... .. ... | ... .. B00\n"
      "pattern first\n"
      "order first second first\n",
      "s.txt", faults);
  ASSERT_TRUE(faults.Empty()) << Describe(faults.List()[0]);
  const Bytes module = BuildModule(score, InstrumentSet{});
  EXPECT_EQ(module.size(), 1084u + 2 * 1024);
  EXPECT_EQ(Bytes(module.begin() + 952, module.begin() + 955), Bytes({0, 1, 0}));
  EXPECT_EQ(module[1084 + 1024 + 15], 0x00);  // pattern 1 is "second": B00
  EXPECT_EQ(module[1084 + 1024 + 14], 0x0B);
  EXPECT_EQ(score.unused, std::vector<std::string>{"unused"});
}

}  // namespace
}  // namespace qor::music
