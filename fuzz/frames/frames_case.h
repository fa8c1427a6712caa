// The frame stream decoder on a whole FrameBlock: the input is the stream (the rest of
// the 370000 bytes stay zero, frames without runs), decoded as the rotating sequence
// does: the first frame, the restart position behind it, then frames until one has gone
// through the end mark back to the restart (every frame of a sound stream once) or a
// fixed count is reached. The decoder may write only to video memory; conventional
// memory must stay as it was.
#pragma once

#include <string>

#include "fuzz/fuzz_rig.h"
#include "video/frame_sequence.h"

namespace qor::fuzz {

struct FramesOutcome {
  int frames = 0;  // frames decoded
  std::string fault;
};

inline FramesOutcome RunFramesCase(const std::uint8_t* data, std::size_t size, int frames = 64) {
  Rig rig;
  auto& vga = rig.p.vga;
  FramesOutcome out;
  const std::uint16_t block = vga.AllocParagraphs(FrameSequence::FrameBlockParagraphs);
  if (block == VgaLayer::AllocFailed) {
    out.fault = "no FrameBlock";
    return out;
  }
  constexpr std::uint32_t kBlockBytes = FrameSequence::FrameBlockParagraphs * 16u;
  const std::size_t n = std::min<std::size_t>(size, kBlockBytes);
  for (std::uint32_t done = 0; done < n; done += 0x8000) {
    const std::size_t part = std::min<std::size_t>(0x8000, n - done);
    rig.m.mem().CopyIn(platform::FarPtr{static_cast<std::uint16_t>(block + done / 16), 0},
                       {data + done, part});
  }
  vga.SetGraphicsMode();  // the chained 256-colour mode the sequence draws in
  rig.m.Out(0x21, 0xFF);  // no BIOS clock ticking while the frames take their time
  const auto before = rig.Conventional();
  vga.SetFrameStream(block, 0);
  vga.DrawNextFrame();
  vga.SetFrameStream(vga.FrameStreamPos.seg, vga.FrameStreamPos.off);
  auto linear = [&] { return vga.FrameStreamPos.seg * 16u + vga.FrameStreamPos.off; };
  for (out.frames = 1; out.frames < frames;) {
    const std::uint32_t at = linear();
    vga.DrawNextFrame();
    ++out.frames;
    if (linear() <= at) break;  // back at the restart (or wrapped round memory)
  }
  if (rig.ChangedOutside(before, 0, 0)) out.fault = "frame decoding wrote outside video memory";
  vga.FreeBlock(block);
  return out;
}

}  // namespace qor::fuzz
