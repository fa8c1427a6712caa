// 256-colour scan-out driven through the ports, checked on the drawn frames: the row
// offset at row ends, the line compare, start address and panning, screen off and DAC
// changes in mid-frame.
#include <gtest/gtest.h>

#include <random>

#include "platform/bios.h"
#include "tests/vga/frame_capture.h"

namespace qor::vgatest {
namespace {

// A DAC in which every index has its own colour, so the index can be read back.
void LoadIndexPalette(Machine& m) {
  m.Out(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    m.Out(0x3C9, static_cast<std::uint8_t>(i & 63));
    m.Out(0x3C9, static_cast<std::uint8_t>((i >> 6) * 16));
    m.Out(0x3C9, 5);
  }
}

int IndexAt(const Frame& f, int x, int y) {
  std::uint32_t c = f.At(x, y);
  int r = static_cast<int>((c >> 16) & 0xFF) >> 2;
  int g = static_cast<int>((c >> 8) & 0xFF) >> 2;
  return r | ((g / 16) << 6);
}

class Scanout : public ::testing::Test, protected CapturingMachine {
 protected:
  Scanout() {
    m.bios().SetVideoMode(0x13);
    LoadIndexPalette(m);
  }
  void Attr(std::uint8_t index, std::uint8_t value) {
    m.In(0x3DA);
    m.Out(0x3C0, index);
    m.Out(0x3C0, value);
    m.Out(0x3C0, 0x20);
  }
  void SetLineCompare(int line) {
    Crtc(m, 0x18, static_cast<std::uint8_t>(line));
    std::uint8_t ovf = m.vga().CrtcReg(0x07), msl = m.vga().CrtcReg(0x09);
    Crtc(m, 0x07, static_cast<std::uint8_t>((ovf & ~0x10) | ((line >> 4) & 0x10)));
    Crtc(m, 0x09, static_cast<std::uint8_t>((msl & ~0x40) | ((line >> 3) & 0x40)));
  }
};

// Offset 0 written after the blanking start that ends line 9, kept for v blanking
// starts: each row end among those line ends repeats the row.
TEST_F(Scanout, OffsetZeroRepeatsRows) {
  struct Case {
    int v;
    int rows_held;
  } cases[] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {9, 4}};
  for (const Case& c : cases) {
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        m.mem().Write8(0xA000, static_cast<std::uint16_t>(y * 320 + x),
                       static_cast<std::uint8_t>(y + 1));
    std::int64_t frame = Vga::BeamAt(m.Now()).frame + 1;
    RunTo(m, frame, 0);
    for (int i = 0; i < 10; ++i) WaitBlankingStart(m);
    Crtc(m, 0x13, 0);
    for (int i = 0; i < c.v; ++i) WaitBlankingStart(m);
    Crtc(m, 0x13, 40);
    const Frame& f = Drawn(frame);
    auto row = [&](int line) { return IndexAt(f, 100, line) - 1; };
    EXPECT_EQ(row(9), 4) << "v " << c.v;
    EXPECT_EQ(row(10), 5) << "v " << c.v;
    EXPECT_EQ(row(12 + 2 * c.rows_held), 6) << "v " << c.v;
    EXPECT_EQ(row(11 + 2 * c.rows_held), 5) << "v " << c.v;
    EXPECT_EQ(row(300), 150 - c.rows_held) << "v " << c.v;
  }
}

// The main part's layout: upper window at start 37444, Offset 80, panning 0 or 4, lower
// window from the line compare on at plane address 0 without panning (mode 0x61).
TEST_F(Scanout, SplitScreenWithPanning) {
  std::mt19937 rng(7);
  for (int p = 0; p < 4; ++p) {
    m.Out(0x3C4, 0x04);
    m.Out(0x3C5, 0x06);  // planar
    m.Out(0x3C4, 0x02);
    m.Out(0x3C5, static_cast<std::uint8_t>(1 << p));
    for (std::uint32_t a = 0; a < 0x10000; ++a)
      m.mem().Write8(0xA000, static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(rng()));
  }
  struct Case {
    int line_compare;
    int pan;
  } cases[] = {{283, 0}, {283, 4}, {319, 0}, {319, 4}};
  for (const Case& c : cases) {
    Attr(0x10, 0x61);
    Attr(0x13, static_cast<std::uint8_t>(c.pan));
    Crtc(m, 0x0C, 37444 >> 8);
    Crtc(m, 0x0D, 37444 & 0xFF);
    Crtc(m, 0x13, 80);
    SetLineCompare(c.line_compare);
    std::int64_t frame = Vga::BeamAt(m.Now()).frame + 1;
    const Frame& f = Drawn(frame);
    const Vga& vga = m.vga();
    auto expect_pixel = [&](int x, int line, int pixel, std::uint32_t row_address) {
      int plane = pixel & 3;
      auto address =
          static_cast<std::uint16_t>(row_address + static_cast<std::uint32_t>(pixel / 4));
      EXPECT_EQ(IndexAt(f, x, line), vga.PlaneByte(plane, address))
          << "compare " << c.line_compare << " pan " << c.pan << " x " << x << " line " << line;
    };
    int shift = c.pan / 2;
    int lc = c.line_compare;
    std::uint32_t top = 37444;
    expect_pixel(0, 0, shift, top);
    expect_pixel(11, 1, 5 + shift, top);
    expect_pixel(0, 2, shift, top + 160);
    expect_pixel(639, lc, 319 + shift, top + 160u * static_cast<std::uint32_t>(lc / 2));
    expect_pixel(0, lc + 1, 0, 0);
    expect_pixel(5, lc + 2, 2, 0);
    expect_pixel(7, lc + 3, 3, 160);
    expect_pixel(639, 399, 319, 160u * static_cast<std::uint32_t>((398 - lc) / 2));
  }
}

// Start 37444 over the picture layout (rows at 150 + i, 160 plane bytes per row): the
// top row is picture row 84 and the left edge shows column 16, or 18 at panning 4.
TEST_F(Scanout, StartAddressShowsPictureColumns) {
  auto colour = [](int x, int y) { return static_cast<std::uint8_t>(1 + (x * 3 + y * 7) % 250); };
  m.Out(0x3C4, 0x04);
  m.Out(0x3C5, 0x06);
  for (int p = 0; p < 4; ++p) {
    m.Out(0x3C4, 0x02);
    m.Out(0x3C5, static_cast<std::uint8_t>(1 << p));
    for (int y = 0; y < 200; ++y)
      for (int j = 0; j < 80; ++j)
        m.mem().Write8(0xA000, static_cast<std::uint16_t>((150 + y) * 160 + j),
                       colour(4 * j + p, y));
  }
  Crtc(m, 0x0C, 37444 >> 8);
  Crtc(m, 0x0D, 37444 & 0xFF);
  Crtc(m, 0x13, 80);
  struct Case {
    int pan, x, line;
    int px, py;  // picture pixel expected, px < 0: blank right half
  } cases[] = {
      {0, 0, 0, 16, 84}, {0, 1, 0, 16, 84},    {0, 2, 0, 17, 84},  {0, 0, 1, 16, 84},
      {0, 0, 2, 16, 85}, {0, 607, 0, 319, 84}, {0, 608, 0, -1, 0}, {4, 0, 0, 18, 84},
      {4, 2, 3, 19, 85}, {4, 603, 0, 319, 84}, {4, 604, 0, -1, 0},
  };
  for (const Case& c : cases) {
    Attr(0x13, static_cast<std::uint8_t>(c.pan));
    std::int64_t frame = Vga::BeamAt(m.Now()).frame + 1;
    const Frame& f = Drawn(frame);
    int want = c.px < 0 ? 0 : colour(c.px, c.py);
    EXPECT_EQ(IndexAt(f, c.x, c.line), want)
        << "pan " << c.pan << " x " << c.x << " line " << c.line;
  }
}

// Screen off from the blanking that ends line 99 to the one that ends line 102.
TEST_F(Scanout, ScreenOffBlanksTheLinesItCovers) {
  for (std::uint32_t a = 0; a < 64000; ++a)
    m.mem().Write8(0xA000, static_cast<std::uint16_t>(a), 200);
  std::int64_t frame = Vga::BeamAt(m.Now()).frame + 1;
  RunTo(m, frame, 0);
  for (int i = 0; i < 100; ++i) WaitBlankingStart(m);
  m.OutW(0x3C4, 0x2101);
  for (int i = 0; i < 3; ++i) WaitBlankingStart(m);
  m.OutW(0x3C4, 0x0101);
  const Frame& f = Drawn(frame);
  for (int line = 97; line < 106; ++line) {
    bool off = line >= 100 && line <= 102;
    for (int x : {0, 320, 639}) EXPECT_EQ(f.At(x, line) == 0, off) << "line " << line << " x " << x;
  }
}

// A DAC colour written in mid-line shows from the beam's position on.
TEST_F(Scanout, DacChangeShowsFromTheBeamOn) {
  for (std::uint32_t a = 0; a < 64000; ++a)
    m.mem().Write8(0xA000, static_cast<std::uint16_t>(a), 9);
  std::uint32_t old_colour = Rgb(9, 0, 5);
  std::int64_t frame = Vga::BeamAt(m.Now()).frame + 1;
  RunTo(m, frame, 200, 300);
  m.Out(0x3C8, 9);
  m.Out(0x3C9, 63);
  m.Out(0x3C9, 0);
  m.Out(0x3C9, 0);  // fourth access: 4 us = 100.7 dots after dot 300
  const Frame& f = Drawn(frame);
  std::uint32_t new_colour = Rgb(63, 0, 0);
  EXPECT_EQ(f.At(639, 199), old_colour);
  EXPECT_EQ(f.At(399, 200), old_colour);
  EXPECT_EQ(f.At(401, 200), new_colour);
  EXPECT_EQ(f.At(0, 201), new_colour);
}

// Lines are drawn only where something was written since: each 256-colour row's second
// line is marked as a repeat of the first and lines as in the frame before are marked
// unchanged. A pixel of row 50 written in the blanking after line 100 shows on line 101
// only, which is neither; in the next frame only line 100 differs from before, and in
// the one after none.
TEST_F(Scanout, LinesAreReusedOnlyWhereNothingWasWrittenSince) {
  for (std::uint32_t a = 0; a < 64000; ++a)
    m.mem().Write8(0xA000, static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a % 320));
  std::int64_t frame = Vga::BeamAt(m.Now()).frame + 1;
  RunTo(m, frame, 100, 700);
  m.mem().Write8(0xA000, 50 * 320 + 7, 250);
  const Frame& f = Drawn(frame);
  ASSERT_EQ(f.repeats.size(), 400u);
  ASSERT_EQ(f.unchanged.size(), 400u);
  auto reused = [](const Frame& fr, int line) {
    const auto at = static_cast<std::size_t>(line);
    return fr.repeats[at] || fr.unchanged[at];
  };
  for (int line = 0; line < 400; line += 2) EXPECT_EQ(f.repeats[static_cast<std::size_t>(line)], 0);
  for (int line = 1; line < 400; line += 2)
    EXPECT_EQ(reused(f, line), line != 101) << "line " << line;
  EXPECT_EQ(IndexAt(f, 14, 100), 7);
  EXPECT_EQ(IndexAt(f, 14, 101), 250);
  EXPECT_EQ(IndexAt(f, 15, 101), 250);
  EXPECT_EQ(IndexAt(f, 16, 101), 8);
  EXPECT_EQ(IndexAt(f, 14, 102), 7);

  // Lines drawn again are compared with what they showed: only line 100 differs.
  const Frame& next = Drawn(frame + 1);
  for (int line = 0; line < 400; ++line)
    EXPECT_EQ(next.unchanged[static_cast<std::size_t>(line)], line == 100 ? 0 : 1)
        << "line " << line;
  EXPECT_EQ(IndexAt(next, 14, 100), 250);
  EXPECT_EQ(IndexAt(next, 14, 101), 250);
  const Frame& after = Drawn(frame + 2);
  for (int line = 0; line < 400; ++line)
    EXPECT_EQ(after.unchanged[static_cast<std::size_t>(line)], 1) << "line " << line;
  EXPECT_EQ(after.rgb, next.rgb);
}

}  // namespace
}  // namespace qor::vgatest
