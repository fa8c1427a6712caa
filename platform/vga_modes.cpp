// The BIOS mode tables for mode 3 (80 x 25 colour text, 720 x 400) and mode 0x13
// (320 x 200, 256 colours, double-scanned to 400 lines), with their default palettes.
// Both modes share the 70 Hz timing: 449 lines, display end 399, blanking 406..441,
// retrace 412..413.
#include <algorithm>

#include "platform/vga.h"

namespace qor::platform {

namespace {

struct ModeTable {
  std::uint8_t misc;
  std::array<std::uint8_t, 5> seq;
  std::array<std::uint8_t, 0x19> crtc;
  std::array<std::uint8_t, 9> gc;
  std::array<std::uint8_t, 0x15> attr;
};

constexpr ModeTable kMode3 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

constexpr ModeTable kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

using Palette = std::array<std::uint8_t, 768>;

// Text modes: the 64 colours of the EGA's rgbRGB scheme (high bits 2/3, low bits 1/3).
Palette TextPalette() {
  Palette p{};
  for (int i = 0; i < 64; ++i) {
    auto level = [&](int high, int low) {
      return static_cast<std::uint8_t>(((i >> high) & 1) * 42 + ((i >> low) & 1) * 21);
    };
    p[i * 3u] = level(2, 5);
    p[i * 3u + 1] = level(1, 4);
    p[i * 3u + 2] = level(0, 3);
  }
  return p;
}

// Mode 0x13: the 16 CGA colours, 16 greys, then 9 rings of 24 hues (three intensities
// times three saturations), and 8 blacks.
Palette GraphicsPalette() {
  Palette p{};
  static constexpr std::uint8_t kCga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  static constexpr std::uint8_t kGrey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                             28, 32, 36, 40, 45, 50, 56, 63};
  static constexpr std::uint8_t kRings[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int n = 0;
  auto put = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    p[n * 3u] = r;
    p[n * 3u + 1] = g;
    p[n * 3u + 2] = b;
    ++n;
  };
  for (const auto& c : kCga) put(c[0], c[1], c[2]);
  for (std::uint8_t g : kGrey) put(g, g, g);
  for (const auto& L : kRings) {
    // Blue -> magenta -> red -> yellow -> green -> cyan -> back towards blue.
    for (int k = 0; k < 4; ++k) put(L[k], L[0], L[4]);
    for (int k = 0; k < 4; ++k) put(L[4], L[0], L[4 - k]);
    for (int k = 0; k < 4; ++k) put(L[4], L[k], L[0]);
    for (int k = 0; k < 4; ++k) put(L[4 - k], L[4], L[0]);
    for (int k = 0; k < 4; ++k) put(L[0], L[4], L[k]);
    for (int k = 0; k < 4; ++k) put(L[0], L[4 - k], L[4]);
  }
  return p;
}

}  // namespace

void Vga::SetMode(std::uint8_t mode) {
  CatchUp();
  ++writes_;
  mode_ = mode & 0x7F;
  const ModeTable& t = mode_ == 0x13 ? kMode13 : kMode3;
  misc_ = t.misc;
  seq_ = t.seq;
  crtc_ = t.crtc;
  gc_ = t.gc;
  attr_ = t.attr;
  attr_data_next_ = false;
  palette_source_ = true;
  pel_mask_ = 0xFF;
  dac_write_step_ = dac_read_step_ = 0;
  dac_ = mode_ == 0x13 ? GraphicsPalette() : TextPalette();
  for (int i = 0; i < 256; ++i) UpdateColour(static_cast<std::uint8_t>(i));
  if (mode_ == 0x13) {
    std::fill(planes_.begin(), planes_.end(), 0);
  } else {
    for (std::size_t i = 0; i < text_.size(); i += 2) {
      text_[i] = 0x20;
      text_[i + 1] = 0x07;
    }
  }
}

}  // namespace qor::platform
