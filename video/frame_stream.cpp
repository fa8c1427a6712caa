// The frame stream of the rotating sequence: delta-coded frames, decoded straight into
// the 320 x 200 chained screen at 0xA000.
//
// A frame is a run count (0xFFFF marks the end of the stream), the video offset of its
// first run, and the runs: a control byte c, followed by c shr 1 words to copy when c is
// odd; an even c skips c bytes. The stream position is normalised after every frame
// (segment + offset div 16, offset mod 16), so the stream may be far longer than 64 KB.
#include "control/program.h"
#include "video/vga_layer.h"

namespace qor {

namespace {
constexpr std::uint16_t kVideoSegment = 0xA000;
constexpr std::uint16_t kEndOfStream = 0xFFFF;
}  // namespace

void VgaLayer::SetFrameStream(u16 segment, u16 offset) {
  FrameStreamPos = FarPtr{segment, offset};
  FrameStreamRestart = FrameStreamPos;
}

void VgaLayer::DrawNextFrame() {
  auto& mem = p_.m.mem();
  if (mem.Read16(FrameStreamPos.seg, FrameStreamPos.off) == kEndOfStream)
    FrameStreamPos = FrameStreamRestart;
  const u16 seg = FrameStreamPos.seg;
  u16 off = FrameStreamPos.off;
  auto next_word = [&] {
    u16 w = mem.Read16(seg, off);
    off = static_cast<u16>(off + 2);
    return w;
  };
  u16 runs = next_word();
  u16 at = next_word();
  std::int64_t words = 0;
  for (u16 r = 0; r < runs; ++r) {
    u8 c = mem.Read8(seg, off++);
    if (c & 1) {
      for (u16 w = 0; w < (c >> 1); ++w) {
        mem.Write16(kVideoSegment, at, next_word());
        at = static_cast<u16>(at + 2);
      }
      words += c >> 1;
    } else {
      at = static_cast<u16>(at + c);
    }
  }
  FrameStreamPos = FarPtr{static_cast<u16>(seg + (off >> 4)), static_cast<u16>(off & 15)};
  auto& m = p_.m;
  m.ChargeClocks(m.ClocksOf(platform::Work::kDeltaRun, runs) +
                 m.ClocksOf(platform::Work::kMoveWord, words));
}

}  // namespace qor
