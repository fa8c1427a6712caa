// The frame stream encoder against its decoder, and the stream's run rules.
#include "tools/assets/frame_delta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tools/assets/planar.h"

namespace qor::assets {
namespace {

using Picture = std::vector<std::uint8_t>;

Picture Black() {
  return Picture(kScreenBytes, 0);
}

Picture With(Picture p, std::initializer_list<std::pair<int, int>> spans, std::uint8_t v) {
  for (auto [from, count] : spans)
    for (int i = from; i < from + count; ++i) p[static_cast<std::size_t>(i)] = v;
  return p;
}

// Walks a frame and checks what the format and our encoder promise about its runs.
void ExpectWellFormed(const std::vector<std::uint8_t>& f) {
  ASSERT_GE(f.size(), 4u);
  const int runs = f[0] | f[1] << 8;
  const int start = f[2] | f[3] << 8;
  EXPECT_EQ(start % 2, 0) << "runs start on a word";
  std::size_t pos = 4;
  for (int r = 0; r < runs; ++r) {
    ASSERT_LT(pos, f.size());
    const int c = f[pos++];
    if (c & 1) {
      EXPECT_GT(c, 1) << "an empty copy run wastes a byte";
      pos += c >> 1 << 1;
    } else {
      EXPECT_GT(c, 0) << "an empty skip run wastes a byte";
    }
  }
  EXPECT_EQ(pos, f.size()) << "run count matches the runs";
}

TEST(FrameDelta, RoundTripsAndKeepsTheRunRules) {
  std::mt19937 rng(7);
  Picture noise = Black();
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  Picture sparse = Black();
  for (int i = 0; i < 3000; ++i)
    sparse[rng() % kScreenBytes] = static_cast<std::uint8_t>(1 + rng() % 200);
  const struct {
    const char* what;
    Picture before, after;
    int runs = -1;  // expected run count, where it follows from the run limits
  } cases[] = {
      {"nothing changes", noise, noise, 0},
      {"one byte at an odd offset", Black(), With(Black(), {{1001, 1}}, 9), 1},
      {"first and last byte", Black(), With(Black(), {{0, 1}, {63999, 1}}, 5)},
      // 500 words: three runs of 127 and one of 119.
      {"a change longer than one run", Black(), With(Black(), {{100, 1000}}, 3), 4},
      // 300 clean words between two changed ones: skips of 127, 127 and 46.
      {"a gap longer than one skip", Black(), With(Black(), {{10, 2}, {10 + 2 + 600, 2}}, 3), 5},
      {"one clean word between changes", Black(), With(Black(), {{10, 2}, {14, 2}}, 3), 1},
      {"sparse changes", Black(), sparse},
      {"everything changes", Black(), noise},
      {"back to black", noise, Black()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto frame = EncodeFrame(c.before, c.after);
    ExpectWellFormed(frame);
    if (c.runs >= 0) {
      EXPECT_EQ(frame[0] | frame[1] << 8, c.runs);
    }
    Picture shown = c.before;
    EXPECT_EQ(DecodeFrame(frame, 0, shown), frame.size());
    EXPECT_EQ(shown, c.after);
  }
}

TEST(FrameDelta, UnchangedPictureGivesAnEmptyFrame) {
  const auto frame = EncodeFrame(Black(), Black());
  EXPECT_EQ(frame, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(FrameDelta, CountsZeroAndOneDoNothing) {
  // Two runs of nothing (copy 1, skip 0), then a copy of one word, at offset 10.
  const std::vector<std::uint8_t> frame = {3, 0, 10, 0, 1, 0, 3, 0xAA, 0xBB};
  Picture p = Black();
  EXPECT_EQ(DecodeFrame(frame, 0, p), frame.size());
  EXPECT_EQ(p, With(With(Black(), {{10, 1}}, 0xAA), {{11, 1}}, 0xBB));
}

TEST(FrameDelta, DecoderRefusesBrokenFrames) {
  Picture p = Black();
  const std::vector<std::uint8_t> past_end = {1, 0, 0xFE, 0xF9, 5, 1, 2, 3, 4};  // at 63998
  EXPECT_THROW(DecodeFrame(past_end, 0, p), std::runtime_error);
  const std::vector<std::uint8_t> truncated = {2, 0, 0, 0, 5, 1};
  EXPECT_THROW(DecodeFrame(truncated, 0, p), std::runtime_error);
  const std::vector<std::uint8_t> end_mark = {0xFF, 0xFF};
  EXPECT_EQ(DecodeFrame(end_mark, 0, p), 0u);
}

TEST(FrameDelta, StreamSplitsAtFrameBoundaries) {
  std::vector<Picture> pictures;
  std::mt19937 rng(3);
  Picture p = Black();
  for (int f = 0; f < 9; ++f) {
    for (int i = 0; i < 4000; ++i) p[rng() % kScreenBytes] = static_cast<std::uint8_t>(rng());
    pictures.push_back(p);
  }
  const auto stream = EncodeStream(pictures);
  const auto offsets = FrameOffsets(stream);
  ASSERT_EQ(offsets.size(), pictures.size() + 1);
  const std::size_t limit = stream.size() / 4;
  const auto parts = SplitStream(stream, 6, limit);
  ASSERT_EQ(parts.size(), 6u);
  std::vector<std::uint8_t> joined;
  for (const auto& part : parts) {
    EXPECT_LE(part.size(), limit);
    EXPECT_FALSE(part.empty());
    EXPECT_NE(std::find(offsets.begin(), offsets.end(), joined.size()), offsets.end())
        << "a part starts inside a frame";
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, stream);
  // Replaying the stream gives the pictures back.
  Picture shown = Black();
  std::size_t pos = 0;
  for (const auto& want : pictures) {
    pos = DecodeFrame(stream, pos, shown);
    EXPECT_EQ(shown, want);
  }
  EXPECT_TRUE(SplitStream(stream, 6, limit / 3).empty()) << "a frame larger than a part";
  EXPECT_TRUE(SplitStream(stream, 2, limit).empty()) << "too little room in all parts";
}

// Twelve frames of one size, the first six ten times as dear as the others (as a frame
// that packs badly is): cut by size the parts hold four frames each and the first costs
// 40; evened out by cost the dearest part costs 26, the least a cut into three can reach.
TEST(FrameDelta, StreamSplitEvensOutTheCostItIsGiven) {
  std::vector<Picture> pictures;
  for (int f = 0; f < 12; ++f)
    pictures.push_back(With(Black(), {{0, 8}}, static_cast<std::uint8_t>(f + 1)));
  const auto stream = EncodeStream(pictures);
  const auto offsets = FrameOffsets(stream);
  // A frame's first copied byte is its picture's value, f + 1.
  const FrameCost cost = [](std::span<const std::uint8_t> frame) -> std::size_t {
    return frame[5] <= 6 ? 10 : 1;
  };
  auto frames_per_part = [&](const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<int> frames;
    std::size_t begin = 0;
    for (const auto& part : parts) {
      const std::size_t end = begin + part.size();
      frames.push_back(
          static_cast<int>(std::count_if(offsets.begin(), offsets.end() - 1,
                                         [&](std::size_t o) { return o >= begin && o < end; })));
      begin = end;
    }
    return frames;
  };
  EXPECT_EQ(frames_per_part(SplitStream(stream, 3, 64000)), (std::vector<int>{4, 4, 4}));
  const auto parts = SplitStream(stream, 3, 64000, cost);
  EXPECT_EQ(frames_per_part(parts), (std::vector<int>{2, 2, 8}));
  std::vector<std::uint8_t> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  EXPECT_EQ(joined, stream);
  // The byte limit still holds: with room for five frames a part the best cut left costs
  // 30, 31 and 5.
  const std::size_t frame_bytes = offsets[1] - offsets[0];
  const auto tight = SplitStream(stream, 3, 5 * frame_bytes + 2, cost);
  EXPECT_EQ(frames_per_part(tight), (std::vector<int>{3, 4, 5}));
}

TEST(FrameDelta, FewerFramesThanPartsLeavesTrailingPartsEmpty) {
  const auto stream = EncodeStream({With(Black(), {{0, 8}}, 1), With(Black(), {{0, 8}}, 2)});
  const auto parts = SplitStream(stream, 6, 64000);
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_FALSE(parts[0].empty());
  EXPECT_FALSE(parts[1].empty());
  for (int i = 2; i < 6; ++i) EXPECT_TRUE(parts[i].empty());
  EXPECT_EQ(parts[1].back(), 0xFF);
}

}  // namespace
}  // namespace qor::assets
