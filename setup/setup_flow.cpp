// The setup phase: checks, card name, the stored configuration or the menu, saving.
#include <array>

#include "control/program.h"
#include "platform/text_layer.h"
#include "setup/setup.h"

namespace qor {

namespace {

constexpr std::uint8_t kEnter = 13, kEsc = 27;
// Second bytes of extended keys.
constexpr std::uint8_t kF1 = 0x3B, kF2 = 0x3C, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B,
                       kRight = 0x4D, kDown = 0x50, kPageDown = 0x51;

// The two choices of the question dialog, as 0-based cells of the row they stand on.
constexpr int kChoiceRow = 11;
constexpr int kChoice1First = 27, kChoice1Last = 36;  // "use config"
constexpr int kChoice2First = 40, kChoice2Last = 55;  // "reconfigure demo"

}  // namespace

void Setup::FadeInTextColours() {
  for (u8 level = 0; level <= 64; ++level) {
    p_.vga.SetDacBlockLimitedAfterRetrace(level, 0, 192, StandardTextPalette);
  }
}

void Setup::RunSetup() {
  p_.m.MarkStage("setup");
  platform::TextLayer& t = p_.m.text();
  t.SetCheckBreak(false);
  StartupChecks();
  InstallSetupKeyHook();
  ShowCancelled = 0;
  SetupAccepted = 1;

  if (p_.probe.ProbeBlaster() != 0) {
    DeviceNames[0] = CardName(p_.probe.StereoFlag, p_.probe.DspMajor, p_.probe.DspMinor);
  }

  p_.vga.SetCursorShape(0);
  p_.vga.FadeOutTextColours();
  t.TextColor(7 + 128);
  t.TextBackground(0);
  t.ClrScr();
  if (EmsDriverPresent()) CenterText(1, 80, 24, "REMOVE EMS DRIVER NEXT TIME!!");

  MenuRow = 0;
  bool use_stored = false;
  if (ConfigFilePresent()) {
    ReadConfig();
    use_stored = AskUseConfig();
  } else {
    SetDefaultConfig();
  }
  if (!use_stored) {
    DrawSetupScreen();
    FadeInTextColours();
    for (;;) {
      RunMenu();
      if (SaveConfig()) break;
      ShowSaveFailure();
      if (SetupAccepted == 0) break;
    }
  }

  if (SetupAccepted == 0) ShowCancelled = 1;
  p_.vga.FadeOutTextColours();
  EndSetup();
  // Without the show nobody sets the colours again: leave the DOS screen readable.
  if (ShowCancelled) p_.vga.SetDacBlock(0, 192, StandardTextPalette);
}

bool Setup::AskUseConfig() {
  platform::TextLayer& t = p_.m.text();
  DrawBox(4, 8, 70, 5, 4, 15);
  t.Window(10, 11, 80, 15);
  t.TextColor(15);
  t.TextBackground(4);
  t.WriteLn("There is a demo configuration present. Do you want to use it?");
  t.TextColor(0);
  t.TextBackground(7);
  t.GotoXY(28 - 9, 2);
  t.Write("use config");
  t.TextColor(7);
  t.TextBackground(4);
  t.GotoXY(41 - 9, 2);
  t.Write("reconfigure demo");
  FadeInTextColours();
  const u8 choice = AskChoice();
  t.Window(1, 1, 80, 25);
  p_.vga.FadeOutTextColours();
  return choice == 1;
}

Setup::u8 Setup::AskChoice() {
  constexpr u8 kChosen = 0x70, kOther = 0x47;
  u8 choice = 1;
  bool decided = false;
  while (!decided) {
    if (p_.vga.KeyPressed()) {
      const u8 c = p_.vga.ReadKey();
      if (c == 'J' || c == 'j') {
        choice = 1;
        decided = true;
      } else if (c == 'N' || c == 'n') {
        choice = 2;
        decided = true;
      } else if (c == kEnter) {
        decided = true;
      } else if (c == kEsc) {
        choice = 2;
      } else if (c == 0) {
        const u8 scan = p_.vga.ReadKey();
        if (scan == kF1 || scan == kF2) decided = true;
        if (scan == kF1 || scan == kLeft) choice = 1;
        if (scan == kF2 || scan == kRight) choice = 2;
      }
    } else {
      p_.m.Idle();
    }
    SetAttributes(kChoiceRow, kChoice1First, kChoice1Last, choice == 1 ? kChosen : kOther);
    SetAttributes(kChoiceRow, kChoice2First, kChoice2Last, choice == 2 ? kChosen : kOther);
  }
  return choice;
}

void Setup::RunMenu() {
  RefreshMenu(MenuRow);
  for (;;) {
    const u8 c = p_.vga.ReadKey();
    bool leave = false;
    if (c == kEnter) {
      SetupAccepted = 1;
      leave = true;
    } else if (c == kEsc) {
      SetupAccepted = 0;
      leave = true;
    } else if (c == 0) {
      HandleMenuKey(p_.vga.ReadKey(), true);
    } else {
      HandleMenuKey(c, false);
    }
    RefreshMenu(MenuRow);
    if (leave) return;
  }
}

void Setup::HandleMenuKey(u8 key, bool extended) {
  DemoConfigRecord& c = DemoConfig;
  if (!extended) {
    if (key == '+' || key == '-') StepUserPort(key);
    return;
  }
  switch (key) {
    case kF1:
      ShowHelp();
      break;
    case kUp:
      if (MenuRow > 0) --MenuRow;
      break;
    case kDown:
      if (MenuRow < 4) ++MenuRow;
      break;
    case kRight:
      if (MenuRow == 0 && Output1ShowsCard()) {
        c.Output1Device = 1;
        c.Output1Port = DevicePorts[1];
      }
      if (MenuRow == 2) c.RateIndex = std::min<u8>(UsableRateIndex(c) + 1, kMaxRateIndex);
      if (MenuRow == 3) {
        c.InterruptIndex = std::min<u8>(UsableInterruptIndex(c) + 1, kMaxInterruptIndex);
      }
      if (MenuRow == 4) c.SpeedMode = 1;
      break;
    case kLeft:
      if (MenuRow == 0 && c.Output1Device > 0) {
        c.Output1Device = 0;
        c.Output1Port = DevicePorts[0];
      }
      if (MenuRow == 2 && UsableRateIndex(c) > 0) c.RateIndex = UsableRateIndex(c) - 1;
      if (MenuRow == 3 && UsableInterruptIndex(c) > 0) {
        c.InterruptIndex = UsableInterruptIndex(c) - 1;
      }
      if (MenuRow == 4) c.SpeedMode = 0;
      break;
    case kPageUp:
    case kPageDown:
      StepUserPort(key);
      break;
    default:
      break;
  }
}

// An output with device code 4 has a port value the user sets: PgUp and PgDn step
// output 1's value by 0x100 within 0x000..0xFFF, "+" and "-" bring a value above
// 0xFFF back to 0x000 or 0xFFF.
void Setup::StepUserPort(u8 key) {
  DemoConfigRecord& c = DemoConfig;
  if (MenuRow > 1) return;
  const bool first = MenuRow == 0;
  if ((first ? c.Output1Device : c.Output2Device) != kUserPortDevice) return;
  u16 port = first ? c.Output1Port : c.Output2Port;
  if (first && key == kPageUp) port = static_cast<u16>((port + 0x100) & 0xFFF);
  if (first && key == kPageDown) port = static_cast<u16>((port - 0x100) & 0xFFF);
  if (key == '+' && port > 0xFFF) port = 0x000;
  if (key == '-' && port > 0xFFF) port = 0xFFF;
  if (first) {
    c.Output1Port = port;
  } else {
    c.Output2Port = port;
  }
  RememberedPort1 = c.Output1Port;
  RememberedPort2 = c.Output2Port;
}

void Setup::ShowSaveFailure() {
  platform::TextLayer& t = p_.m.text();
  std::array<u8, kScreenBytes> screen;
  p_.m.mem().CopyOut(platform::FarPtr{kTextSegment, 0}, screen);
  p_.m.mem().CopyIn(platform::FarPtr{kTextSegment, kScreenBytes}, screen);
  p_.m.ChargeMove(kScreenBytes);

  DrawBox(4, 8, 70, 5, 4, 15);
  t.Window(12, 11, 80, 15);
  t.TextColor(15);
  t.TextBackground(4);
  t.WriteLn("I'm unable to save your configuration. Please check disk!");
  t.GotoXY(22, t.WhereY());
  t.WriteLn("- press any key -");
  p_.vga.ReadKey();

  t.Window(1, 1, 80, 25);
  p_.m.mem().CopyOut(platform::FarPtr{kTextSegment, kScreenBytes}, screen);
  p_.m.mem().CopyIn(platform::FarPtr{kTextSegment, 0}, screen);
  p_.m.ChargeMove(kScreenBytes);
}

}  // namespace qor
