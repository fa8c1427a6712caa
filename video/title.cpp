#include "video/title.h"

#include <cmath>
#include <numbers>

#include "control/program.h"
#include "video/pc_ports.h"
#include "video/show_data.h"

namespace qor {

namespace {
using namespace pc;
constexpr std::uint8_t kNormalOffset = 0x28;  // 40: the mode's own row width
}  // namespace

TitleScreen::TitleScreen(Program& p) : p_(p) {}

void TitleScreen::BuildTitleWave() {
  double angle = 0;
  for (std::size_t i = 0; i < 40; ++i) {
    angle += 9;
    double v = 2 * std::sin(angle * std::numbers::pi / 180.0) + 2;
    TitleWave[i] = static_cast<u8>(std::lround(v));
    TitleWave[i + 40] = TitleWave[i];
  }
}

void TitleScreen::TitleWobble() {
  auto& raster = p_.raster;
  raster.WaitBlankingStarts(2);
  for (std::size_t j = 0; j < WobbleTable.size(); ++j) {
    u8 v = WobbleTable[j];
    if (v != 0) {
      raster.SetCrtcOffset(0);
      raster.WaitBlankingStarts(v);
      raster.SetCrtcOffset(kNormalOffset);
    }
    if (j + 1 < WobbleTable.size()) raster.WaitBlankingStarts(2);
  }
}

void TitleScreen::WobbleFrame() {
  // Speed mode 0 starts the frame at the end of the retrace, so the palette writes fall
  // into the visible part; mode 1 waits for the retrace after the wobble instead.
  const u8 mode = p_.control.SpeedMode;
  if (mode == 0) p_.vga.WaitRetraceEnd();
  TitleWobble();
  p_.vga.ScreenOn();
  if (++TitlePhase > 40) TitlePhase = 0;
  for (std::size_t j = 0; j < WobbleTable.size(); ++j)
    WobbleTable[j] = TitleWave[TitlePhase + j % 40];
  p_.m.Charge(platform::Work::kTableByte, static_cast<std::int64_t>(WobbleTable.size()));
  if (mode == 1) p_.vga.WaitRetraceStart();
}

// The gradient goes first, so during the first and last 64 frames DAC 49..60 hold the
// near-black tail of the font palette.
void TitleScreen::WriteFadeLevels() {
  p_.vga.SetDacBlockLimited(static_cast<u8>(TitleLevel >> 3), 49, 123, TitleGradient);
  if (TitleLevel < 64) p_.vga.SetDacBlockLimited(static_cast<u8>(TitleLevel), 1, 180, FontPalette);
}

bool TitleScreen::RunTitleScreen() {
  auto& m = p_.m;
  m.MarkStage("loading");
  TitleContinue = 1;
  WobbleTable.fill(0);
  BuildTitleWave();
  p_.archive.LoadResource("TORVA   ", {0xA000, 0});
  m.MarkStage("title");
  TitlePhase = 0;
  TitleLevel = 0;
  m.Out(kPicMask, 0xFF);       // every line masked until the main part opens them
  p_.vga.SetStartAddress(80);  // one picture row down: row 0 is never shown

  for (u16 frame = 0; frame < FadeFrames; ++frame) {
    WobbleFrame();
    ++TitleLevel;
    WriteFadeLevels();
    u8 key = m.In(kKeyboardData);
    if (key == kSpacePressed || key == kEscPressed || key == kDeleteReleased) break;
  }
  if (m.In(kKeyboardData) == kDeleteReleased) TitleContinue = 0;

  if (TitleContinue == 1) {
    for (u16 frame = 0; frame < FadeFrames; ++frame) {
      WobbleFrame();
      --TitleLevel;
      WriteFadeLevels();
      if (m.In(kKeyboardData) == kDeleteReleased || TitleLevel == 0) break;
    }
  }
  if (m.In(kKeyboardData) == kDeleteReleased) TitleContinue = 0;

  p_.vga.BlackPalette();
  p_.vga.ClearVideoMemory();
  p_.vga.ScreenOn();
  return TitleContinue != 0;
}

}  // namespace qor
