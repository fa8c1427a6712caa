// The text output layer. Like the language's screen unit it keeps no cursor of its own:
// each operation starts from the BIOS cursor of page 0 and leaves the cursor there, so
// a BIOS mode set (which homes the cursor) or any other BIOS caller is followed.
//
// Characters go straight into text memory; control characters act as the unit makes
// them act: CR to the window's left edge, LF one row down, BS one column left within
// the window, BEL sounds (no screen change). A character written in the last column
// wraps to the next row, and passing the window's bottom row scrolls the window up.
#include "platform/text_layer.h"

#include <string>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace qor::platform {

namespace {
constexpr std::uint16_t kTextSegment = 0xB800;
constexpr int kColumns = 80;
constexpr int kRows = 25;
}  // namespace

TextLayer::TextLayer(Machine& m) : m_(m) {}

void TextLayer::Boot() {
  m_.SetVectorRaw(0x1B, m_.RegisterHandler([this] { break_hit_ = true; }));
}

void TextLayer::Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > kColumns || y2 > kRows) return;
  win_x1_ = x1 - 1;
  win_y1_ = y1 - 1;
  win_x2_ = x2 - 1;
  win_y2_ = y2 - 1;
  GotoXY(1, 1);
}

void TextLayer::GotoXY(int x, int y) {
  int col = win_x1_ + x - 1;
  int row = win_y1_ + y - 1;
  if (x < 1 || y < 1 || col > win_x2_ || row > win_y2_) return;
  m_.bios().SetCursorPosition(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col));
}

int TextLayer::WhereX() {
  return m_.bios().CursorColumn() - win_x1_ + 1;
}
int TextLayer::WhereY() {
  return m_.bios().CursorRow() - win_y1_ + 1;
}

void TextLayer::TextColor(std::uint8_t color) {
  // Colours above 15 are taken as blinking: the low four bits plus the blink bit.
  std::uint8_t c = color > 15 ? static_cast<std::uint8_t>((color & 0x0F) | 0x80) : color;
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | c);
}

void TextLayer::TextBackground(std::uint8_t color) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

void TextLayer::PutCell(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  auto off = static_cast<std::uint16_t>((row * kColumns + col) * 2);
  m_.mem().Write8(kTextSegment, off, ch);
  m_.mem().Write8(kTextSegment, static_cast<std::uint16_t>(off + 1), attr);
}

void TextLayer::FillRow(int row, int from, int to) {
  for (int col = from; col <= to; ++col) PutCell(col, row, ' ', attr_);
  if (to >= from) m_.ChargeFill(2 * (to - from + 1));
}

void TextLayer::ScrollUp() {
  Memory& mem = m_.mem();
  for (int row = win_y1_; row < win_y2_; ++row)
    for (int col = win_x1_; col <= win_x2_; ++col) {
      auto below = static_cast<std::uint16_t>(((row + 1) * kColumns + col) * 2);
      PutCell(col, row, mem.Read8(kTextSegment, below),
              mem.Read8(kTextSegment, static_cast<std::uint16_t>(below + 1)));
    }
  for (int row = win_y1_; row < win_y2_; ++row) m_.ChargeMove(2 * (win_x2_ - win_x1_ + 1));
  FillRow(win_y2_, win_x1_, win_x2_);
}

void TextLayer::ClrScr() {
  for (int row = win_y1_; row <= win_y2_; ++row) FillRow(row, win_x1_, win_x2_);
  GotoXY(1, 1);
}

void TextLayer::ClrEol() {
  FillRow(m_.bios().CursorRow(), m_.bios().CursorColumn(), win_x2_);
}

void TextLayer::Write(std::string_view text) {
  if (check_break_ && break_hit_) {
    break_hit_ = false;
    Memory& mem = m_.mem();
    mem.Write16(Bios::kDataSegment, Bios::kKeyHeadOffset,
                mem.Read16(Bios::kDataSegment, Bios::kKeyTailOffset));
    Put("^C\r\n");
    m_.dos().Exit(255);
  }
  Put(text);
}

void TextLayer::Put(std::string_view text) {
  Bios& bios = m_.bios();
  int col = bios.CursorColumn();
  int row = bios.CursorRow();
  for (char ch : text) {
    auto c = static_cast<std::uint8_t>(ch);
    switch (c) {
      case 7:
        break;
      case 8:
        if (col > win_x1_) --col;
        break;
      case 10:
        ++row;
        break;
      case 13:
        col = win_x1_;
        break;
      default:
        PutCell(col, row, c, attr_);
        if (++col > win_x2_) {
          col = win_x1_;
          ++row;
        }
    }
    if (row > win_y2_) {
      ScrollUp();
      row = win_y2_;
    }
  }
  m_.Charge(Work::kTextChar, static_cast<std::int64_t>(text.size()));
  bios.SetCursorPosition(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col));
}

void TextLayer::WriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

void TextLayer::WriteChar(std::uint8_t c) {
  const char ch = static_cast<char>(c);
  Write(std::string_view(&ch, 1));
}

void TextLayer::WriteNumber(long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  Write(digits);
}

}  // namespace qor::platform
