// The big-font text scroller of the lower window.
//
// Nothing is ever moved: each frame draws one new 4-pixel column of the current glyph
// into a ring of 82 columns in video memory, written four times over, and the split
// interrupt shows the ring from a different place by changing the CRTC Offset for a
// single row end (ScrollOffset). The four copies let any 80-column window of the ring be
// shown without wrapping, at 4-pixel steps although the Offset moves in 8-pixel steps.
#pragma once

#include <cstdint>
#include <span>

#include "video/show_data.h"

namespace qor {

class Program;

class Scroller {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;

  // Chain-4 offsets of the strip: ring column n, font row r at
  // RingStart + 4 n + RowBytes r, and again at the three copy distances.
  static constexpr u16 RingStart = 2808;
  static constexpr u16 RingEnd = 3136;  // 82 columns
  static constexpr u16 RowBytes = 1408;
  static constexpr u16 CopyOffsets[4] = {0, 328, 644, 972};
  static constexpr u16 GroupBytes = 144;  // one column group: 36 rows of 4 pixels
  static constexpr u8 GlyphEndMark = 255;

  // Control codes of the scroll text.
  static constexpr u8 TextRestart = 64;
  static constexpr u8 RingRestart = 177;
  static constexpr u8 Pause = 178;
  static constexpr u8 PauseLength = 255;

  explicit Scroller(Program& p);

  u16 TextPos = 0;      // index of the last code read from ScrollText
  u16 GlyphSource = 0;  // font offset of the next column group to draw
  u8 PauseFrames = 0;   // frames left of a pause; 0 = drawing
  u8 HalfStep = 0;      // with CoarseScroll: 2 CoarseScroll + HalfStep columns drawn
  u8 CoarseScroll = 0;
  u16 RingPos = RingStart;
  // The text and the glyph table the scroller runs: the show's own unless replaced.
  std::span<const u8> Text{ScrollText};
  std::span<const u16> Glyphs{GlyphTable};

  void ResetScroller();
  // One frame: draws the next column, or stands during a pause.
  void ScrollStep();

 private:
  u8 DrawColumn();  // returns the last byte drawn
  void RestartRing();
  u8 NextCode();
  void ReadCodes();

  Program& p_;
};

}  // namespace qor
