#include "control/control.h"

#include <array>
#include <span>
#include <string>

#include "control/program.h"
#include "platform/dos.h"
#include "platform/text_layer.h"
#include "video/pc_ports.h"
#include "video/show_data.h"

namespace qor {

namespace {
using namespace pc;
constexpr std::uint16_t kIntroWaitFrames = 513;
constexpr std::uint16_t kFadeInFrames = 257;

static_assert(Control::BoxContact.size() == 76);
static_assert(Control::BannerLine.size() == 62);
static_assert(Control::BoardLine1.size() == 30 && Control::BoardLine2.size() == 30);
static_assert(Control::CreditLines[0].size() == 52 && Control::CreditLines[1].size() == 65);
static_assert(Control::AddressLines[0].size() == 43 && Control::AddressLines[1].size() == 78 &&
              Control::AddressLines[2].size() == 75);

// Code page 437 box characters.
constexpr char kTopLeft = '\xD5', kTopRight = '\xB8', kBottomLeft = '\xD4', kBottomRight = '\xBE',
               kDouble = '\xCD', kSide = '\xB3';

std::string BoxLine(char left, char fill, char right) {
  return left + std::string(76, fill) + right;
}
}  // namespace

Control::Control(Program& p) : p_(p) {}

[[noreturn]] void Control::ProgramStart() {
  p_.player.PlayerInit();
  p_.vga.InitVgaLayer();
  p_.archive.OpenArchive();
  p_.setup.RunSetup();
  p_.detect.DetectBlaster();

  if (p_.setup.ShowCancelled != 0) p_.m.dos().Exit(0);
  RunShow();
  Ending();
}

void Control::RunShow() {
  auto& vga = p_.vga;
  auto& raster = p_.raster;
  SpeedMode = UsableSpeedMode(p_.setup.DemoConfig);
  vga.SavePicMask();
  KeepPicMaskAtExit();
  vga.MaskKeyboardIrq();  // keys are read at port 0x60 for the whole show
  if (!p_.main_part.PrepareMainPart()) return;

  vga.SetLineCompare(p_.main_part.SplitLine);
  raster.SplitDone = 0;
  vga.SetStartAddress(MainPart::InitialStartAddress);
  vga.SetSplitPanningMode();
  p_.m.Out(kPicMask, ShowPicMask);
  p_.path.PathIndex = 1;
  if (!MainIntro()) return;
  vga.SelectAllPlanes();

  p_.m.MarkStage("main loop");
  for (;;) {
    Frame();
    if (raster.AbortShow != 0) return;
    u8 key = p_.m.In(kKeyboardData);
    if (key == DeleteReleased) return;
    if (key == EscPressed || key == SpacePressed) break;
  }
  p_.m.MarkStage("fade-out");
  if (!FadeOut(1, 143, FontPalette)) return;
  FadeOut(64, 522, PicturePalette);
}

// From here on the show masks every interrupt line. A stop from inside it (the music
// start's error messages) ends the program without the show's ending; the lines, the
// keyboard's among them, must not stay masked behind it.
void Control::KeepPicMaskAtExit() {
  platform::Dos& dos = p_.m.dos();
  dos.SetExitProc([this, chained = dos.ExitProc()] {
    p_.m.dos().SetExitProc(chained);
    p_.vga.RestorePicMask();
  });
}

void Control::Frame() {
  p_.raster.FrameStep();
  p_.raster.WatchdogCount = 0;
}

bool Control::MustStop() {
  return p_.m.In(kKeyboardData) == DeleteReleased || p_.raster.AbortShow != 0;
}

bool Control::FadeOut(u8 start, u16 count, std::span<const u8> source) {
  auto& raster = p_.raster;
  raster.PaletteUploadStart = start;
  raster.PaletteUploadCount = count;
  raster.PaletteUploadOn = 1;  // already on for the second fade
  for (int level = 255; level >= 0; --level) {
    FadeCounter = static_cast<u16>(level);
    raster.SetFadedPalette(static_cast<u8>(FadeCounter >> 2), count, source);
    if (MustStop()) return false;
    Frame();
  }
  return true;
}

void Control::StartShowMusic() {
  p_.player.ModuleBase = p_.archive.ResourceFileOffset("MODULE  ");
  MusicOn = 0;
  if (p_.setup.DemoConfig.Output1Port == 0 && p_.detect.BlasterPresent != 0) {
    MusicOn = 1;
    const u16 rate = p_.setup.SamplingRate();
    const u8 irq = p_.detect.BlasterIrq;
    p_.music.StartMusic("!QOR.EXE", rate, irq);
    SamplesPerFrame = static_cast<u16>(rate / 70 + 10);
    p_.music.MixBudget = 32000;
    p_.music.ServiceMusic();  // the first block is mixed and the card starts
    ShowPicMask = static_cast<u8>(ShowPicMask - 0x01 - (1u << irq));
  } else {
    ShowPicMask = static_cast<u8>(ShowPicMask - 0x01);
  }
}

bool Control::MainIntro() {
  auto& raster = p_.raster;
  if (MusicOn == 1) {
    p_.m.MarkStage("intro wait");
    // The scroller runs while the picture's colours are still black.
    for (u16 i = 0; i < kIntroWaitFrames; ++i) {
      if (MustStop()) return false;
      Frame();
    }
  }
  p_.m.MarkStage("fade-in");
  raster.PaletteUploadStart = 64;
  raster.PaletteUploadCount = 522;
  raster.PaletteUploadOn = 1;
  for (u16 i = 0; i < kFadeInFrames; ++i) {
    // The last step has level 64, which passes every component unchanged.
    raster.SetFadedPalette(static_cast<u8>(i >> 2), 522, PicturePalette);
    if (MustStop()) return false;
    Frame();
  }
  raster.PaletteUploadOn = 0;
  return true;
}

[[noreturn]] void Control::Ending() {
  p_.m.MarkStage("ending");
  // All 256 colours black at once, without waiting for the retrace.
  p_.m.Out(kDacWriteIndex, 0);
  const std::array<u8, 768> black{};
  p_.m.OutString(kDacData, black);
  if (MusicOn == 1) p_.music.StopMusic();
  ShutdownShow();
  ShowClosingPage();
  p_.vga.UnmaskKeyboardIrq();
  p_.vga.ResetTimerRate();
  p_.m.dos().Exit(0);
}

void Control::ShutdownShow() {
  auto& vga = p_.vga;
  auto& main = p_.main_part;
  vga.ResetTimerRate();
  p_.m.dos().SetVector(8, main.OldTimerVector);
  vga.RestorePicMask();
  vga.SetTextMode();
  if (main.FontBuffer != 0) {
    vga.FreeBlock(main.FontBuffer);
    main.FontBuffer = 0;
  }
}

void Control::ShowClosingPage() {
  auto& t = p_.m.text();
  t.Window(1, 1, 80, 25);
  t.TextColor(7);
  t.TextBackground(0);
  for (int i = 0; i < 3; ++i) t.WriteLn();
  t.TextBackground(1);
  t.WriteLn(BoxLine(kTopLeft, kDouble, kTopRight));
  for (int i = 0; i < 5; ++i) t.WriteLn(BoxLine(kSide, ' ', kSide));
  t.WriteLn(kSide + std::string(BoxContact) + kSide);
  t.WriteLn(BoxLine(kBottomLeft, kDouble, kBottomRight));
  t.TextBackground(0);
  t.WriteLn();
  for (auto line : CreditLines) t.WriteLn(line);
  t.WriteLn();
  for (auto line : AddressLines) t.WriteLn(line);

  t.TextColor(14);
  t.TextBackground(1);
  t.GotoXY(34, 5);
  t.Write(ClosingTitle);
  t.TextColor(15);
  t.GotoXY(10, 6);
  t.Write(BannerLine);
  t.GotoXY(27, 7);
  t.Write(BoardLine1);
  t.GotoXY(27, 8);
  t.Write(BoardLine2);
  t.GotoXY(1, 20);
}

}  // namespace qor
