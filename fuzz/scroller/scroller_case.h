// The scroller over any text, glyph table and font from a fuzzer's input, for as many
// frames as about 17 seconds of the main part. Every step must end, draw only into video memory,
// and keep the ring position and the window offset in their ranges.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fuzz/fuzz_rig.h"
#include "video/main_part.h"
#include "video/scroller.h"

namespace qor::fuzz {

struct ScrollerOutcome {
  int steps = 0;
  std::string fault;
};

// Layout of an input: a 16-bit font length F, F font bytes (the rest of the 54000 stay
// zero, so glyphs there never end), 50 glyph table words, and the text (at least two
// bytes, as the text always has; shorter texts are padded with zeros).
inline ScrollerOutcome RunScrollerCase(const std::uint8_t* data, std::size_t size,
                                       int steps = 1200) {
  Input in(data, size);
  Rig rig;
  ScrollerOutcome out;
  const std::uint16_t font = rig.p.vga.AllocBytes(MainPart::FontBytes);
  if (font == VgaLayer::AllocFailed) {
    out.fault = "no font buffer";
    return out;
  }
  rig.m.mem().Fill(platform::FarPtr{font, 0}, MainPart::FontBytes, 0);
  rig.m.mem().CopyIn(platform::FarPtr{font, 0},
                     in.Take(std::min<std::uint16_t>(in.Word(), MainPart::FontBytes)));
  std::array<std::uint16_t, 50> glyphs{};
  for (auto& g : glyphs) g = in.Word();
  const auto rest = in.Rest();
  std::vector<std::uint8_t> text(rest.begin(), rest.end());
  if (text.size() < 2) text.resize(2);

  auto& sc = rig.p.scroller;
  rig.p.main_part.FontBuffer = font;
  sc.Glyphs = glyphs;
  sc.Text = text;
  sc.ResetScroller();
  rig.m.Out(0x21, 0xFF);  // no BIOS clock ticking while the columns take their time
  const auto before = rig.Conventional();
  for (out.steps = 0; out.steps < steps && out.fault.empty(); ++out.steps) {
    sc.ScrollStep();
    const std::uint8_t offset = rig.p.raster.ScrollOffset;
    if ((offset > 40 && offset < 81) || offset > 121) out.fault = "window offset out of range";
    if (sc.RingPos < Scroller::RingStart || sc.RingPos >= Scroller::RingEnd || sc.RingPos % 4)
      out.fault = "ring position out of range";
    if (sc.TextPos >= text.size()) out.fault = "text position past the text";
  }
  if (rig.ChangedOutside(before, 0, 0)) out.fault = "scroller wrote outside video memory";
  return out;
}

}  // namespace qor::fuzz
