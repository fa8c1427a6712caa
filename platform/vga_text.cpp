// Text-mode scan-out: 80 cells per row from the 0xB8000 window (character, attribute),
// glyphs from the card's 8 x 16 code page 437 font, 9 or 8 dots per cell.
//
// The ninth dot repeats the eighth for the line-drawing characters 0xC0..0xDF when
// Attribute Mode Control bit 2 is set, and is background otherwise. With bit 3 (blink)
// set, attribute bit 7 blinks the character instead of brightening the background.
// The hardware cursor and blinking characters follow the card's frame counter: the
// cursor toggles every 8 frames, blinking characters every 16.
#include <algorithm>
#include <array>

#include "platform/vga.h"
#include "platform/vga_font.h"

namespace qor::platform {

void Vga::DrawText(std::uint32_t* out, int x0, int x1) {
  const int char_width = (seq_[0x01] & 0x01) ? 8 : 9;
  const int native_width = 80 * char_width;
  const int glyph_row = (crtc_[0x09] & 0x80) ? row_scan_ / 2 : row_scan_;
  const std::uint8_t mode = attr_[0x10];
  const bool line_graphics = (mode & 0x04) != 0;
  const bool blink_mode = (mode & 0x08) != 0;
  const bool blink_on = ((frame_number_ >> 4) & 1) == 0;
  const std::uint32_t cursor_cell = static_cast<std::uint32_t>((crtc_[0x0E] << 8) | crtc_[0x0F]);
  const int cursor_start = crtc_[0x0A] & 0x1F;
  const int cursor_end = crtc_[0x0B] & 0x1F;
  const bool cursor_row =
      (crtc_[0x0A] & 0x20) == 0 && glyph_row >= cursor_start && glyph_row <= cursor_end;
  const bool cursor_shown = cursor_row && ((frame_number_ >> 3) & 1) == 0;
  // Attribute palette entry -> DAC index: bits 7..6 from Colour Select bits 3..2, and
  // bits 5..4 from Colour Select bits 1..0 when Mode Control bit 7 says so.
  std::array<std::uint32_t, 16> colours;  // attribute colour 0..15 -> RGB, for this span
  const std::uint8_t select = attr_[0x14];
  for (int colour = 0; colour < 16; ++colour) {
    std::uint8_t v = attr_[colour];
    int index = (mode & 0x80) ? (v & 0x0F) | ((select & 0x03) << 4) : (v & 0x3F);
    index |= (select & 0x0C) << 4;
    colours[static_cast<std::size_t>(colour)] = rgb_[static_cast<std::uint8_t>(index) & pel_mask_];
  }
  for (int x = x0; x < x1;) {
    int native = native_width == frame_width_ ? x : x * native_width / frame_width_;
    int column = native / char_width;
    std::uint32_t cell = (row_address_ + static_cast<std::uint32_t>(column)) & 0x3FFF;
    std::uint8_t ch = text_[cell * 2];
    std::uint8_t at = text_[cell * 2 + 1];
    unsigned bits = glyph_row < 16 ? kFont8x16[ch * 16u + static_cast<unsigned>(glyph_row)] : 0;
    bits <<= 1;  // bit 8 = leftmost dot, bit 0 = ninth dot
    if (line_graphics && ch >= 0xC0 && ch <= 0xDF) bits |= (bits >> 1) & 1;
    int background = blink_mode ? (at >> 4) & 0x07 : at >> 4;
    const bool blinking = blink_mode && (at & 0x80);
    const bool cursor_here = cursor_row && cell == (cursor_cell & 0x3FFF);
    const std::uint32_t fg = colours[at & 0x0Fu];
    const std::uint32_t bg = colours[static_cast<std::size_t>(background)];
    // The line changes with the phases where the cursor is on it, or a blinking cell
    // shows dots of its own here (a blinking blank looks the same in either phase).
    if (cursor_here || (blinking && bits != 0 && fg != bg)) line_phased_ = true;
    if (blinking && !blink_on) bits = 0;
    if (cursor_here && cursor_shown) bits = 0x1FF;
    if (native_width == frame_width_) {
      if (x == column * char_width && x + char_width <= x1) {  // a whole cell
        for (int dot = 0; dot < char_width; ++dot)
          out[x + dot] = ((bits >> (8 - dot)) & 1) ? fg : bg;
        x += char_width;
        continue;
      }
      int end = std::min(x1, (column + 1) * char_width);
      for (int dot = native - column * char_width; x < end; ++x, ++dot)
        out[x] = ((bits >> (8 - dot)) & 1) ? fg : bg;
      continue;
    }
    // A text line in a frame of another width: dot by dot.
    do {
      out[x] = ((bits >> (8 - (native - column * char_width))) & 1) ? fg : bg;
      if (++x >= x1) break;
      native = x * native_width / frame_width_;
    } while (native / char_width == column);
  }
}

}  // namespace qor::platform
