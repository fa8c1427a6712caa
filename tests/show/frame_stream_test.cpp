// The frame stream decoder: runs, the end mark, the restart position and normalisation.
#include <gtest/gtest.h>

#include "tests/show/show_rig.h"

namespace qor::show_test {
namespace {

class FrameStream : public ::testing::Test {
 protected:
  FrameStream() : rig(std::nullopt) {
    rig.p.vga.SetGraphicsMode();  // chained 320 x 200, offset y * 320 + x
    block = rig.p.vga.AllocParagraphs(0x2000);
  }
  // Puts the stream at block:0 and makes it the stream and restart position.
  void Load(const Bytes& stream) {
    for (std::size_t i = 0; i < stream.size(); ++i)
      rig.m.mem().Write8(static_cast<std::uint32_t>(block * 16u + i), stream[i]);
    rig.p.vga.SetFrameStream(block, 0);
  }
  Bytes Screen(std::uint16_t at, std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
      b[i] = rig.m.mem().Read8(0xA000, static_cast<std::uint16_t>(at + i));
    return b;
  }
  static Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  }
  ShowRig rig;
  std::uint16_t block = 0;
};

TEST_F(FrameStream, RunsCopyOddAndSkipEven) {
  struct Case {
    const char* what;
    Bytes frame;
    std::uint16_t at;
    Bytes expected;  // screen bytes from `at`, on a screen of 0xEE
  };
  const std::vector<Case> cases = {
      {"copy two words", StreamFrame(10, {{5, 1, 2, 3, 4}}), 10, {1, 2, 3, 4, 0xEE}},
      {"skip four then copy",
       StreamFrame(10, {{4}, {3, 7, 8}}),
       10,
       {0xEE, 0xEE, 0xEE, 0xEE, 7, 8, 0xEE}},
      {"1 and 0 neither copy nor skip", StreamFrame(20, {{1}, {0}, {3, 9, 9}}), 20, {9, 9, 0xEE}},
      {"run count 0 changes nothing", StreamFrame(0, {}), 0, {0xEE, 0xEE}},
      {"copy from the start offset up to 254 bytes",
       StreamFrame(100, {[] {
                     Bytes r{255};
                     r.resize(255, 5);
                     return r;
                   }()}),
       100 + 252,
       {5, 5, 0xEE}},
  };
  for (const auto& c : cases) {
    rig.m.mem().Fill({0xA000, 0}, 1000, 0xEE);
    Load(Cat({c.frame, EndMark()}));
    rig.p.vga.DrawNextFrame();
    EXPECT_EQ(Screen(c.at, c.expected.size()), c.expected) << c.what;
    // The position stands behind the frame, normalised.
    auto pos = rig.p.vga.FrameStreamPos;
    EXPECT_EQ(pos.seg * 16u + pos.off, block * 16u + c.frame.size()) << c.what;
    EXPECT_LT(pos.off, 16) << c.what;
  }
}

TEST_F(FrameStream, EndMarkLeadsBackToTheRestartPosition) {
  Bytes f1 = StreamFrame(0, {{3, 1, 1}});
  Bytes f2 = StreamFrame(0, {{3, 2, 2}});
  Bytes f3 = StreamFrame(0, {{3, 3, 3}});
  Load(Cat({f1, f2, f3, EndMark()}));
  auto& vga = rig.p.vga;
  vga.DrawNextFrame();
  vga.SetFrameStream(vga.FrameStreamPos.seg, vga.FrameStreamPos.off);  // restart at frame 2
  std::vector<std::uint8_t> shown;
  for (int i = 0; i < 5; ++i) {
    vga.DrawNextFrame();
    shown.push_back(Screen(0, 1)[0]);
  }
  EXPECT_EQ(shown, (std::vector<std::uint8_t>{2, 3, 2, 3, 2}));
}

TEST_F(FrameStream, StreamLongerThanOneSegment) {
  // 20000 empty frames (80000 bytes), then a frame that writes, then the end mark.
  Bytes stream;
  for (int i = 0; i < 20000; ++i) {
    Bytes f = StreamFrame(0, {});
    stream.insert(stream.end(), f.begin(), f.end());
  }
  stream = Cat({stream, StreamFrame(30, {{3, 0x42, 0x43}}), EndMark()});
  Load(stream);
  for (int i = 0; i < 20001; ++i) rig.p.vga.DrawNextFrame();
  EXPECT_EQ(Screen(30, 2), (Bytes{0x42, 0x43}));
}

}  // namespace
}  // namespace qor::show_test
