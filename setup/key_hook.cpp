// The setup phase's keyboard hook: Delete and Break end the program at once, from
// inside the keyboard interrupt; every other key goes on to the BIOS.
#include "control/program.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/text_layer.h"
#include "setup/setup.h"

namespace qor {

namespace {

constexpr std::uint8_t kDeleteMake = 0x53;
// Break code of scan code 0x46: Scroll Lock released, and part of the Ctrl-Break sequence.
constexpr std::uint8_t kBreakRelease = 0xC6;

// A delay loop counting to 50000 on an AT-class machine.
constexpr platform::Time kAbortPause = platform::Millis(50);

}  // namespace

void Setup::InstallSetupKeyHook() {
  saved_keyboard_vector_ = p_.vga.GetVector(9);
  saved_break_vector_ = p_.vga.GetVector(0x1B);
  if (key_hook_address_.IsNil()) {
    key_hook_address_ = p_.m.RegisterHandler([this] { SetupKeyHook(); });
    // Ctrl-Break does nothing of its own while the hook watches the keys.
    break_stub_address_ = p_.m.RegisterHandler([] {});
  }
  p_.vga.SetVector(9, key_hook_address_);
  p_.vga.SetVector(0x1B, break_stub_address_);
}

void Setup::SetupKeyHook() {
  const u8 scan = p_.m.In(0x60);
  if (scan == kDeleteMake || scan == kBreakRelease) {
    p_.m.Out(0x20, 0x20);  // end of interrupt; the interrupted code never resumes
    AbortSetup();
  }
  p_.m.CallFar(saved_keyboard_vector_);
}

void Setup::AbortSetup() {
  platform::TextLayer& t = p_.m.text();
  t.Window(1, 1, 80, 25);
  p_.vga.SetCursorShape(2);
  t.TextColor(15);
  t.TextBackground(0);
  t.ClrScr();
  p_.vga.SetDacBlock(0, 192, StandardTextPalette);
  p_.vga.SetVector(9, saved_keyboard_vector_);
  p_.vga.SetVector(0x1B, saved_break_vector_);
  p_.m.Spend(kAbortPause);
  p_.m.mem().Write8(platform::Bios::kDataSegment, platform::Bios::kBreakFlagOffset, 0);
  p_.m.dos().Exit(0);
}

void Setup::EndSetup() {
  platform::TextLayer& t = p_.m.text();
  p_.vga.SetCursorShape(2);
  t.Window(1, 1, 80, 25);
  t.TextColor(15);
  t.TextBackground(0);
  t.ClrScr();
  p_.vga.SetVector(9, saved_keyboard_vector_);
  p_.vga.SetVector(0x1B, saved_break_vector_);
}

}  // namespace qor
