#include "video/scroller.h"

#include "control/program.h"
#include "video/pc_ports.h"
#include "video/show_data.h"

namespace qor {

namespace {
using namespace pc;
}  // namespace

Scroller::Scroller(Program& p) : p_(p) {}

void Scroller::ResetScroller() {
  TextPos = 0;
  PauseFrames = 1;  // the first step reads a code at once
  HalfStep = 0;
  GlyphSource = 0;
  CoarseScroll = 0;
  RingPos = RingStart;
}

void Scroller::RestartRing() {
  RingPos = RingStart;
  HalfStep = 0;
  CoarseScroll = 0;
}

void Scroller::ScrollStep() {
  p_.vga.SelectAllPlanes();
  p_.raster.ScrollOffset = static_cast<u8>((HalfStep & 1) * 81 + CoarseScroll);
  if (PauseFrames != 0) {
    if (--PauseFrames != 0) return;
  } else {
    // The glyph's last column group carries the end mark in its very last byte.
    if (DrawColumn() != GlyphEndMark) return;
  }
  ReadCodes();
}

Scroller::u8 Scroller::DrawColumn() {
  if (++HalfStep == 2) {
    HalfStep = 0;
    ++CoarseScroll;
  }
  auto& mem = p_.m.mem();
  p_.m.OutW(kSeqIndex, 0x0E04);  // Memory Mode: chain-4
  const u16 font = p_.main_part.FontBuffer;
  u16 right = 0;
  for (u16 r = 0; r < 36; ++r) {
    u16 src = static_cast<u16>(GlyphSource + 4 * r);
    u16 left = mem.Read16(font, src);
    right = mem.Read16(font, static_cast<u16>(src + 2));
    for (u16 copy : CopyOffsets) {
      u16 at = static_cast<u16>(RingPos + RowBytes * r + copy);
      mem.Write16(kVideoSegment, at, left);
      mem.Write16(kVideoSegment, static_cast<u16>(at + 2), right);
    }
  }
  p_.m.Charge(platform::Work::kGlyphRow, 36);
  RingPos = static_cast<u16>(RingPos + 4);
  if (RingPos == RingEnd) RestartRing();
  GlyphSource = static_cast<u16>(GlyphSource + GroupBytes);
  return static_cast<u8>(right >> 8);  // row 35, fourth pixel
}

// Reading past the last byte of the text starts it over, as code 64 does.
Scroller::u8 Scroller::NextCode() {
  if (++TextPos >= Text.size()) TextPos = 0;
  return Text[TextPos];
}

void Scroller::ReadCodes() {
  u8 code = NextCode();
  // A text in which a whole pass finds neither a glyph nor a pause would be read round
  // and round for ever; it stands as in a pause instead, and is read again after it.
  for (std::size_t read = 1;; ++read) {
    if (read > Text.size() + 1) {
      PauseFrames = PauseLength;
      return;
    }
    if (code == RingRestart && TextPos != 0) {
      RestartRing();
      code = NextCode();
    } else if (code == TextRestart && TextPos != 0) {
      // Byte 0 is taken as any code but the two restarts.
      TextPos = 0;
      code = Text[0];
    } else if (code == Pause) {
      PauseFrames = PauseLength;
      return;
    } else if (code < Glyphs.size()) {
      GlyphSource = Glyphs[code];
      return;
    } else {
      // 190, 191 and 192 have no visible effect; codes without a meaning are skipped
      // the same way rather than used as glyph numbers outside the table.
      code = NextCode();
    }
  }
}

}  // namespace qor
