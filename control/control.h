// Program control: the start-up order of the modules, the show's timeline, the
// fade-outs, the ending from every path and the closing page.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qor {

class Program;

class Control {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;

  // Scan codes as the show reads them at port 0x60.
  static constexpr u8 EscPressed = 1;
  static constexpr u8 SpacePressed = 57;
  static constexpr u8 DeleteReleased = 211;

  // The closing page's contact lines; their places and lengths are fixed by the page.
  static constexpr std::string_view ClosingTitle = "TORVA QOR INTRO";
  static constexpr std::string_view BoxContact =
      "  Write to us for swapping, music disks and the next release of the crew.   ";
  static constexpr std::string_view BannerLine =
      "A TORVA crew production, released at the Imaginaria Party 1994";
  static constexpr std::string_view BoardLine1 = "Call our board: +00 123 456789";
  static constexpr std::string_view BoardLine2 = "Open every night 22:00 - 06:00";
  static constexpr std::string_view CreditLines[2] = {
      "TORVA QOR INTRO was made by the TORVA crew, in 1994.",
      "Code, graphics and music were all created on our own PCs in 1994."};
  static constexpr std::string_view AddressLines[3] = {
      "TORVA crew, Postbox 742, D-99999 Nowhereton",
      "Send a disk with a stamped envelope and we'll mail you our latest productions.",
      "All names and addresses on this page are made up for this release of intro."};

  explicit Control(Program& p);

  u8 MusicOn = 0;           // 1 once StartShowMusic has started the music
  u8 ShowPicMask = 0xFF;    // interrupt mask of the main part
  u16 SamplesPerFrame = 0;  // samples mixed per display frame, with a margin of 10
  u16 FadeCounter = 0;
  u8 SpeedMode = 0;  // the show's copy of the configured speed mode (0 or 1)

  // The program's entry: runs every module's start-up and the show; ends the program
  // through Dos::Exit with code 0 and never returns normally.
  [[noreturn]] void ProgramStart();
  void StartShowMusic();
  // The silent wait (with music) and the picture's fade-in; false on Delete or abort.
  bool MainIntro();
  void ShutdownShow();
  void ShowClosingPage();
  // The main body from the speed mode to the fade-outs; returns when the show must end
  // (the ending follows).
  void RunShow();

 private:
  // One frame of a loop: FrameStep, then the watchdog cleared.
  void Frame();
  void KeepPicMaskAtExit();
  // Delete released or the watchdog fired: the current loop ends without fades.
  bool MustStop();
  // A fade of the main part's colours through the pending palette; false on MustStop.
  bool FadeOut(u8 start, u16 count, std::span<const u8> source);
  [[noreturn]] void Ending();

  Program& p_;
};

}  // namespace qor
