// Scan-out by catch-up: the beam's path from the last drawn dot to the present one,
// with the row counters, the line compare and the frame's start address taken at the
// points where the card takes them.
#include <algorithm>
#include <cstring>

#include "platform/vga.h"

namespace qor::platform {

std::uint16_t Vga::LineCompare() const {
  return static_cast<std::uint16_t>(crtc_[0x18] | ((crtc_[0x07] & 0x10) << 4) |
                                    ((crtc_[0x09] & 0x40) << 3));
}

void Vga::CatchUpTo(std::int64_t target) {
  std::int64_t pos = drawn_dot_;
  while (pos < target) {
    std::int64_t frame = pos / kFrameDots;
    std::int64_t in_frame = pos % kFrameDots;
    int line = static_cast<int>(in_frame / kDotsPerLine);
    int dot = static_cast<int>(in_frame % kDotsPerLine);
    std::int64_t line_base = pos - dot;
    if (line == 0 && dot == 0 && frame_number_ != frame) LatchFrame(frame);
    if (line >= kDisplayLines) {
      pos = std::min(target, (frame + 1) * kFrameDots);
    } else if (dot < kDisplayDots) {
      std::int64_t end = std::min(target, line_base + kDisplayDots);
      if (frame_number_ == frame) DrawSpan(line, dot, static_cast<int>(end - line_base));
      pos = end;
      if (end == line_base + kDisplayDots) EndLine(line);
    } else {
      pos = std::min(target, line_base + kDotsPerLine);
    }
  }
  drawn_dot_ = pos;
}

// The first displayed line begins: the frame takes the start address and its format.
void Vga::LatchFrame(std::int64_t frame) {
  frame_number_ = frame;
  frame_text_ = (attr_[0x10] & 0x01) == 0;
  int char_width = (seq_[0x01] & 0x01) ? 8 : 9;
  frame_width_ = frame_text_ ? 80 * char_width : 640;
  if (frame_.size() != static_cast<std::size_t>(frame_width_) * kDisplayLines)
    lines_.assign(kDisplayLines, LineDrawn{});  // the pixels kept are gone
  frame_.resize(static_cast<std::size_t>(frame_width_) * kDisplayLines);  // every line is drawn
  repeats_.assign(kDisplayLines, 0);
  unchanged_.assign(kDisplayLines, 0);
  row_address_ = static_cast<std::uint32_t>((crtc_[0x0C] << 8) | crtc_[0x0D]);
  row_scan_ = crtc_[0x08] & 0x1F;
  below_split_ = false;
}

// End of the displayed part of a line: the row scan counter and the row address move on.
void Vga::EndLine(int line) {
  if (line == LineCompare()) {
    row_address_ = 0;
    row_scan_ = 0;
    below_split_ = true;
    return;
  }
  int scans = ((crtc_[0x09] & 0x1F) + 1) * ((crtc_[0x09] & 0x80) ? 2 : 1);
  if (row_scan_ + 1 >= scans) {
    row_address_ += 2u * crtc_[0x13];
    row_scan_ = 0;
  } else {
    ++row_scan_;
  }
}

bool Vga::FillSpan(std::uint32_t* out, int x0, int x1, std::uint32_t rgb) {
  std::uint32_t diff = 0;
  for (int x = x0; x < x1; ++x) {
    diff |= out[x] ^ rgb;
    out[x] = rgb;
  }
  return diff != 0;
}

// Dots [dot0, dot1) of a displayed line, in the frame's pixels. A line's first span
// begins at dot 0, its last ends at dot 640. A line is kept as the frame holds it, copied
// from the line above, or drawn; copies and drawing note whether they changed a pixel the
// frame held, which tells the frame's sink exactly which lines are as in the frame before.
void Vga::DrawSpan(int line, int dot0, int dot1) {
  int x0 = static_cast<int>(dot0 * frame_width_ / kDisplayDots);
  int x1 = static_cast<int>(dot1 * frame_width_ / kDisplayDots);
  if (x0 >= x1) return;
  std::uint32_t* row = frame_.data() + static_cast<std::size_t>(line) * frame_width_;
  const LineStart now{writes_, row_address_, row_scan_, below_split_,
                      static_cast<std::uint8_t>((frame_number_ >> 3) & 3)};
  const auto at = static_cast<std::size_t>(line);
  if (dot0 == 0) {
    // Graphics and blank lines depend on the state and the row address alone, text lines
    // on the row scan and the phases too.
    const bool by_state = (attr_[0x10] & 0x01) || (seq_[0x01] & 0x20) || !palette_source_;
    const LineDrawn& last = lines_[at];
    line_start_ = now;
    line_uniform_ = true;
    line_follows_ = last.frame == frame_number_ - 1;
    line_differs_ = false;
    const LineDrawn& above = lines_[at > 0 ? at - 1 : 0];
    LineStart then = last.start;
    if (!last.phased) then.phases = now.phases;  // the phases did not show on it
    line_phased_ = false;
    if (line_follows_ && last.uniform && then == now) {
      line_reuse_ = Reuse::kKept;
      line_phased_ = last.phased;
    } else if (line > 0 && !frame_text_ && by_state && above.uniform &&
               above.frame == frame_number_ && above.start.writes == now.writes &&
               above.start.row_address == now.row_address &&
               above.start.below_split == now.below_split) {
      line_reuse_ = Reuse::kCopied;
    } else {
      line_reuse_ = Reuse::kDrawn;
    }
  } else if (!(now == line_start_)) {  // a write in mid-line: drawn from here on
    line_reuse_ = Reuse::kDrawn;
    line_uniform_ = false;
  }
  if (line_reuse_ == Reuse::kCopied) {
    const std::uint32_t* above = row - frame_width_;
    if (!std::equal(above + x0, above + x1, row + x0)) {
      std::copy(above + x0, above + x1, row + x0);
      line_differs_ = true;
    }
  } else if (line_reuse_ == Reuse::kDrawn && DrawPixels(row, x0, x1)) {
    line_differs_ = true;
  }
  if (dot1 != kDisplayDots) return;
  lines_[at] = {line_start_, line_uniform_, line_phased_, frame_number_};
  repeats_[at] = line_reuse_ == Reuse::kCopied ? 1 : 0;
  unchanged_[at] = line_follows_ && !line_differs_ ? 1 : 0;
}

// Pixels [x0, x1) of the line being drawn, from the present state; whether any changed.
bool Vga::DrawPixels(std::uint32_t* out, int x0, int x1) {
  if (seq_[0x01] & 0x20) return FillSpan(out, x0, x1, 0);  // screen off
  if (!palette_source_) return FillSpan(out, x0, x1, rgb_[attr_[0x11] & pel_mask_]);
  if (attr_[0x10] & 0x01) return DrawGraphics(out, x0, x1);
  // Text cells are made apart and then compared: cheaper than comparing dot by dot.
  text_line_.resize(static_cast<std::size_t>(frame_width_));
  std::uint32_t* made = text_line_.data();
  DrawText(made, x0, x1);
  if (std::equal(made + x0, made + x1, out + x0)) return false;
  std::copy(made + x0, made + x1, out + x0);
  return true;
}

// 256-colour scan-out: pixel p of the line is plane p mod 4 at row address + p div 4,
// after a shift of 0..3 pixels by Horizontal Pixel Panning (0, 2, 4, 6).
bool Vga::DrawGraphics(std::uint32_t* out, int x0, int x1) {
  int pan = (below_split_ && (attr_[0x10] & 0x20)) ? 0 : (attr_[0x13] >> 1) & 3;
  const std::uint8_t* planes = planes_.data();
  auto colour = [&](int pixel) {
    std::uint32_t address = (row_address_ + static_cast<std::uint32_t>(pixel >> 2)) & 0xFFFF;
    return rgb_[planes[static_cast<std::size_t>(pixel & 3) * 0x10000 + address] & pel_mask_];
  };
  std::uint64_t diff = 0;  // what the line held before, against what it shows now
  auto put = [out, &diff](int at, std::uint32_t rgb) {
    diff |= out[at] ^ rgb;
    out[at] = rgb;
  };
  if (frame_width_ != 640) {  // a graphics line in a text-mode frame
    for (int x = x0; x < x1; ++x) put(x, colour((x * 640 / frame_width_ >> 1) + pan));
    return diff != 0;
  }
  // Each pixel is two dots: written as one 64-bit store of the colour twice, four pixels
  // (one address, the four planes) at a time once the pixel index is a multiple of 4.
  auto put_pair = [out, &diff](int at, std::uint32_t rgb) {
    const std::uint64_t two = (std::uint64_t{rgb} << 32) | rgb;
    std::uint64_t before;
    std::memcpy(&before, out + at, sizeof before);
    diff |= before ^ two;
    std::memcpy(out + at, &two, sizeof two);
  };
  int x = x0;
  if (x & 1) {
    put(x, colour((x >> 1) + pan));
    ++x;
  }
  int pixel = (x >> 1) + pan;
  for (; x + 1 < x1 && (pixel & 3); x += 2, ++pixel) put_pair(x, colour(pixel));
  const std::uint32_t* rgb = rgb_.data();
  const std::uint8_t mask = pel_mask_;
  for (; x + 7 < x1; x += 8, pixel += 4) {
    const std::uint32_t address = (row_address_ + static_cast<std::uint32_t>(pixel >> 2)) & 0xFFFF;
    put_pair(x, rgb[planes[address] & mask]);
    put_pair(x + 2, rgb[planes[0x10000 + address] & mask]);
    put_pair(x + 4, rgb[planes[0x20000 + address] & mask]);
    put_pair(x + 6, rgb[planes[0x30000 + address] & mask]);
  }
  for (; x + 1 < x1; x += 2, ++pixel) put_pair(x, colour(pixel));
  if (x < x1) put(x, colour(pixel));
  return diff != 0;
}

}  // namespace qor::platform
