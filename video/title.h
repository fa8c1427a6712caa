// The title screen: the title picture fading in and out under its per-line wobble.
//
// The wobble holds the CRTC Offset at 0 across chosen row ends: in the double-scanned
// 200-line mode a row ends every second scan line, and with Offset 0 the row address
// does not advance, so the same picture row is shown again. WobbleTable says for each
// of 80 steps how many scan lines to hold; as TitlePhase moves, the stretched bands
// travel through the picture.
#pragma once

#include <array>
#include <cstdint>

namespace qor {

class Program;

class TitleScreen {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;

  static constexpr u16 FadeFrames = 401;  // longest fade-in, frame counter 0..400

  explicit TitleScreen(Program& p);

  // round(2 sin(9 (i + 1) degrees) + 2) for i = 0..39, then the same again.
  std::array<u8, 80> TitleWave{};
  std::array<u8, 80> WobbleTable{};  // entry j = TitleWave[TitlePhase + j mod 40]
  u8 TitlePhase = 0;                 // 0..40
  u16 TitleLevel = 0;                // fade level, one step per frame
  u8 TitleContinue = 1;              // 1 = go on with the show, 0 = stop

  // Runs the whole title; false when a Delete release stops the show.
  bool RunTitleScreen();
  void BuildTitleWave();
  // One pass of the wobble, from the top of the display.
  void TitleWobble();

 private:
  // Steps 1 to 5 of a frame: the wait of the speed mode, the wobble, the next table.
  void WobbleFrame();
  void WriteFadeLevels();

  Program& p_;
};

}  // namespace qor
