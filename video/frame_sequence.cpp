#include "video/frame_sequence.h"

#include "control/program.h"
#include "platform/dos.h"
#include "video/pc_ports.h"

namespace qor {

namespace {
using namespace pc;
constexpr std::uint16_t kPaletteBytes = 768;
}  // namespace

FrameSequence::FrameSequence(Program& p) : p_(p) {}

// The stream goes into one large DOS block, the palette through a small buffer of the
// program's own heap, from where it is taken into FramePalette.
bool FrameSequence::Load() {
  auto& archive = p_.archive;
  FrameBlock = p_.vga.AllocParagraphs(FrameBlockParagraphs);
  if (FrameBlock == VgaLayer::AllocFailed) return false;
  // Each piece may fill only what the block still holds: a stream longer than the block
  // fails its load instead of running into the DOS chain behind it.
  archive.SetNextLoadAddress(FrameBlock, 0, FrameBlockParagraphs * 16u);
  for (const char* name : {"QORROT0 ", "QORROT1 ", "QORROT2 ", "QORROT3 ", "QORROT4 ", "QORROT5 "})
    archive.LoadResourceAtNext(name);
  platform::FarPtr palette = p_.m.dos().HeapAllocate(kPaletteBytes);
  if (palette.IsNil()) return false;
  p_.m.mem().Fill(palette, kPaletteBytes, 0);
  p_.m.ChargeFill(kPaletteBytes);
  archive.LoadResource("QORRGB  ", palette, kPaletteBytes);
  p_.m.mem().CopyOut(palette, FramePalette);
  p_.m.ChargeMove(kPaletteBytes);
  p_.m.dos().HeapRelease(palette, kPaletteBytes);
  return archive.LoadFailed == 0;
}

void FrameSequence::FadeWaitAndPalette() {
  auto& vga = p_.vga;
  vga.WaitRetraceEnd();
  vga.WaitRetraceEnd();
  vga.WaitRetraceStart();
  vga.ScreenOff();
  vga.SetDacBlockLimited(static_cast<u8>(FrameLevel), 0, kPaletteBytes, FramePalette);
  vga.ScreenOn();
}

FrameSequence::u8 FrameSequence::RunFrameSequence() {
  auto& vga = p_.vga;
  auto& m = p_.m;
  m.MarkStage("loading");
  FrameBlock = 0;
  if (!Load()) {
    if (FrameBlock != 0 && FrameBlock != VgaLayer::AllocFailed) vga.FreeBlock(FrameBlock);
    FrameResult = NotLoaded;
    return FrameResult;
  }
  m.MarkStage("frame sequence");
  FrameResult = RanToEnd;
  vga.SetFrameStream(FrameBlock, 0);
  vga.DrawNextFrame();  // frame 1, still black
  vga.SetFrameStream(vga.FrameStreamPos.seg, vga.FrameStreamPos.off);

  bool fade_out_now = false;
  for (FrameLevel = 0; FrameLevel <= 63; ++FrameLevel) {
    FadeWaitAndPalette();
    vga.DrawNextFrame();
    u8 key = m.In(kKeyboardData);
    if (key == kDeleteReleased) {
      FrameResult = DeletePressed;
      break;
    }
    if (key == kEscPressed || key == kSpacePressed) {
      fade_out_now = true;
      break;
    }
  }
  if (FrameResult != DeletePressed && !fade_out_now) {
    for (u16 k = 0; k < HoldFrames; ++k) {
      vga.WaitRetraceEnd();
      vga.WaitRetraceEnd();
      vga.WaitRetraceEnd();
      vga.DrawNextFrame();
      u8 key = m.In(kKeyboardData);
      if (key == kDeleteReleased) {
        FrameResult = DeletePressed;
        break;
      }
      if (key == kEscPressed || key == kSpacePressed) break;
    }
    FrameLevel = 63;
    if (FrameResult != DeletePressed && m.In(kKeyboardData) == kDeleteReleased)
      FrameResult = DeletePressed;
  }
  if (FrameResult != DeletePressed) {
    for (int level = FrameLevel; level >= 0; --level) {
      FrameLevel = static_cast<u16>(level);
      FadeWaitAndPalette();
      vga.DrawNextFrame();
      if (m.In(kKeyboardData) == kDeleteReleased) {
        FrameResult = DeletePressed;
        break;
      }
    }
  }
  vga.FreeBlock(FrameBlock);
  vga.BlackPalette();
  vga.SelectPlanarAddressing();
  vga.ClearVideoMemory();
  return FrameResult;
}

}  // namespace qor
