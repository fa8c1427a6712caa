// The machine checks run before anything is drawn: a VGA board, enough free DOS
// memory, an AT-class processor; and the test for an expanded memory manager.
#include "control/program.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/text_layer.h"
#include "platform/up_case.h"
#include "setup/setup.h"

namespace qor {

void Setup::StartupChecks() {
  FirstParam = platform::UpCase(p_.m.dos().ParamStr(1).substr(0, 8));
  if (FirstParam != "/FVGA") CheckVga();
  if (p_.vga.LargestFreeBlock() < kMinFreeBytes) FailStartup("not enough memory free!");
  if (!p_.vga.IsAtClassCpu()) FailStartup("AT class-machine needed for this demo!");
}

void Setup::CheckVga() {
  // Display combination code: AL = 0x1A when the function exists; BL = the active
  // display, 7 and 8 for VGA, higher codes for later analogue adapters.
  platform::Bios::DisplayCombination dcc = p_.m.bios().ReadDisplayCombination();
  if (dcc.al == 0x1A && dcc.bl > 6) return;
  platform::TextLayer& t = p_.m.text();
  t.WriteLn();
  t.WriteLn();
  t.WriteLn("Sorry Dude! No VGA board seems to be present.");
  t.WriteLn("To force demo to run anyway (misuse may damage hardware) use /FVGA option");
  t.WriteLn();
  p_.m.dos().Exit(0);
}

void Setup::FailStartup(std::string_view reason) {
  platform::TextLayer& t = p_.m.text();
  t.Write("Sorry, ");
  t.WriteLn(reason);
  p_.m.dos().Exit(0);
}

bool Setup::EmsDriverPresent() {
  // An expanded memory manager is a character device; its header's name field, 10
  // bytes into the segment that INT 67h points at, reads "EMMXXXX0".
  constexpr std::string_view kEmmName = "EMMXXXX0";
  platform::FarPtr vector = p_.m.dos().GetVector(0x67);
  for (std::size_t i = 0; i < kEmmName.size(); ++i) {
    if (p_.m.mem().Read8(vector.seg, static_cast<u16>(10 + i)) != static_cast<u8>(kEmmName[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace qor
