// The language's text output layer: a text window on the 80 x 25 colour screen,
// cursor positions, text colours, clearing, and writing characters, lines and
// right-aligned numbers. It writes straight into text memory at 0xB800 and moves the
// hardware cursor through the BIOS. Positions are 1-based (column, row), relative to
// the window; characters are code page 437 bytes. Window and GotoXY ignore positions
// outside the screen or the window, as the language's unit does.
#pragma once

#include <cstdint>
#include <string_view>

namespace qor::platform {

class Machine;

class TextLayer {
 public:
  explicit TextLayer(Machine& m);

  // The unit's start, when DOS starts the program: takes INT 1Bh, so that Ctrl-Break
  // only marks the break; the next write then ends the program (see SetCheckBreak).
  void Boot();

  void Window(int x1, int y1, int x2, int y2);  // whole screen: 1, 1, 80, 25
  void GotoXY(int x, int y);
  int WhereX();
  int WhereY();
  void TextColor(std::uint8_t color);       // 0..15, +128 blinks
  void TextBackground(std::uint8_t color);  // 0..7
  std::uint8_t TextAttr() const { return attr_; }
  void SetTextAttr(std::uint8_t a) { attr_ = a; }
  void ClrScr();
  void ClrEol();
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});
  void WriteChar(std::uint8_t c);
  // A number right-aligned in a field of `width` columns (wider numbers take more).
  void WriteNumber(long value, int width = 0);
  // Ctrl-Break checking of the run time (off during the setup). While on, a write after
  // a Ctrl-Break empties the key buffer, shows "^C" and ends the program with exit code
  // 255, as the language's run time ends a program on a break.
  void SetCheckBreak(bool on) { check_break_ = on; }

 private:
  void PutCell(int col, int row, std::uint8_t ch, std::uint8_t attr);
  void FillRow(int row, int from, int to);  // blanks in the current colours
  void ScrollUp();
  void Put(std::string_view text);

  Machine& m_;
  std::uint8_t attr_ = 0x07;
  int win_x1_ = 0, win_y1_ = 0, win_x2_ = 79, win_y2_ = 24;  // 0-based, inclusive
  bool check_break_ = true;
  bool break_hit_ = false;
};

}  // namespace qor::platform
