// The setup module: start-up checks, the configuration record and file, the setup and
// help screens, the setup flow and its keyboard hook.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/memory.h"
#include "setup/demo_config.h"

namespace qor {

class Program;

class Setup {
 public:
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;
  using u32 = std::uint32_t;

  explicit Setup(Program& p);

  // --- Start-up checks (startup_checks.cpp) ------------------------------------------
  static constexpr u32 kMinFreeBytes = 252000;  // 15750 paragraphs
  std::string FirstParam;                       // first parameter, at most 8 characters, upper case
  void StartupChecks();
  void CheckVga();
  [[noreturn]] void FailStartup(std::string_view reason);
  bool EmsDriverPresent();

  // --- Configuration record and file (config_file.cpp) -------------------------------
  DemoConfigRecord DemoConfig{};
  u16 RememberedPort1 = 0x300;
  u16 RememberedPort2 = 0x300;
  u16 SamplingRate() const;   // 5000 + 1000 * RateIndex, the index limited to 17
  u16 InterruptRate() const;  // 5000 + 100 * InterruptIndex, the index limited to 170
  bool ConfigFilePresent();
  void ReadConfig();
  void SetDefaultConfig();
  bool SaveConfig();

  // --- Tables (tables.cpp) -----------------------------------------------------------
  static constexpr std::string_view kConfigFileName = "!QOR.CFG";
  static constexpr std::string_view kConfigHeader = "TORVA Configuration File";
  static constexpr std::array<std::string_view, 18> RateLabels = {
      "286<12Mhz ", "286/12Mhz ", "286>12Mhz ", "386/13Mhz ", "386>13Mhz ", "286/10Mhz ",
      "386<16Mhz ", "386/16Mhz ", "386>16Mhz ", "386<20Mhz ", "386/20Mhz ", "386>20Mhz ",
      "486<25Mhz ", "486/25Mhz ", "486>25Mhz ", "all/33Mhz ", "all>33Mhz ", "SB's best!"};
  static constexpr std::array<u16, 2> DevicePorts = {0x000, 0xFFF};
  // Device code 4: an output whose port the user sets by hand (no music plays on it).
  static constexpr u8 kUserPortDevice = 4;
  static constexpr std::string_view kUserPortDeviceName = "User-set port     ";
  // Entry 0 becomes the name of the card found at start-up.
  std::array<std::string, 2> DeviceNames = {"Soundblaster      ", "No sound output   "};
  static const std::array<u8, 192> StandardTextPalette;
  // The 18-character name shown for a device code; codes without a name of their own
  // other than 4 show as "No sound output".
  std::string_view DeviceName(u8 code) const;
  // Output 1's row shows its device code, and Right turns the card off only where the
  // row shows the card. Codes 0, 1 and 4 show their own names whatever the port (a
  // record can pair 1 with port 0, which plays the music, or 0 with port 0x220, which
  // does not). A code the setup does not know has no name: its row shows what the show
  // will do, which depends on the port alone: the card on port 0, "No sound output" on
  // any other.
  bool Output1ShowsCard() const;
  std::string_view Output1Name() const;
  // Entry 0 of DeviceNames for a card that answered with these version bytes.
  static std::string CardName(u8 stereo, u8 major, u8 minor);

  // --- Screens (screens.cpp) ---------------------------------------------------------
  static constexpr u16 kTextSegment = 0xB800;
  static constexpr u16 kScreenBytes = 4000;
  void DrawBox(u8 x, u8 y, u8 w, u8 h, u8 a, u8 b);
  void CenterText(int left, int right, int row, std::string_view text);
  static std::string FormatPort(u16 value);
  void DrawSetupScreen();
  void RefreshMenu(u8 r);
  void ShowHelp();

  // --- Setup flow (setup_flow.cpp) ---------------------------------------------------
  u8 ShowCancelled = 0;
  u8 SetupAccepted = 1;
  u8 MenuRow = 0;
  void RunSetup();
  bool AskUseConfig();
  u8 AskChoice();
  void RunMenu();
  void ShowSaveFailure();

  // --- Keyboard hook (key_hook.cpp) --------------------------------------------------
  void InstallSetupKeyHook();
  void SetupKeyHook();
  [[noreturn]] void AbortSetup();
  void EndSetup();

 private:
  void FadeInTextColours();
  void WriteOutputValue(u8 output);
  void WriteRateValue();
  void WriteInterruptValue();
  void SetAttributes(int row, int first, int last, u8 attribute);  // 0-based cells
  void HandleMenuKey(u8 key, bool extended);
  void StepUserPort(u8 key);

  Program& p_;
  std::array<u8, kScreenBytes> help_save_{};
  platform::FarPtr saved_keyboard_vector_{};
  platform::FarPtr saved_break_vector_{};
  platform::FarPtr key_hook_address_{};
  platform::FarPtr break_stub_address_{};
};

}  // namespace qor
