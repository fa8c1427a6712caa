#include "sound/music.h"

#include "control/program.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/text_layer.h"

namespace qor {

namespace {
constexpr std::uint8_t kOutputControl = 0x0E;
constexpr std::uint8_t kStereoOn = 0x02;
constexpr std::uint8_t kFilterOff = 0x20;
constexpr std::uint32_t kStopWaitTicks = 18;
// The Pro's mixer chip wants a moment between its index and data accesses.
constexpr platform::Time kMixerPause = platform::Micros(3);
}  // namespace

Music::Music(Program& p) : p_(p) {}

void Music::Fail(std::string_view message) {
  // The music starts from the show's graphics mode, where a line on the text page would
  // never be seen: the message goes to the text screen.
  if (p_.m.bios().VideoMode() != 0x03) p_.m.bios().SetVideoMode(0x03);
  p_.m.text().WriteLn(message);
  p_.m.dos().Exit(0);
}

void Music::MixerPause() {
  p_.m.Spend(kMixerPause);
}

void Music::StartMusic(std::string_view file_name, u16 rate, u8 irq) {
  auto& m = p_.m;
  const u16 port = p_.probe.ProbeBlaster();
  if (file_name.empty()) Fail("An error occured : You didn't specify a MODFile!");
  if (irq == 0) Fail("An error occured : ... can't find the right IRQ!");
  std::string name(file_name);
  if (name.find('.') == std::string::npos) name += ".MOD";

  const u8 mask = m.In(0x21);
  const u8 playing_mask = irq < 8 ? static_cast<u8>(mask & ~(1u << irq)) : mask;
  OpenOutput(name, rate, port, irq);
  SaveTimerVector();
  SavedPicMask = m.In(0x21);
  m.Out(0x21, playing_mask);
}

void Music::ServiceMusic() {
  p_.output.ServiceOutput(MixBudget);
}

void Music::StopMusic() {
  auto& m = p_.m;
  p_.player.BufferFull = 0;  // the handler starts no further block
  p_.output.BlockDone = 0;   // and the end of the running one becomes visible
  RestoreTimerVector();
  m.Out(0x21, 0);
  m.Out(0x43, 0x36);  // timer channel 0 back to 18.2 ticks a second
  m.Out(0x40, 0);
  m.Out(0x40, 0);
  auto ticks = [&m] {
    return m.mem().Read32(platform::Bios::kDataSegment, platform::Bios::kTickCountOffset);
  };
  const std::uint32_t start = ticks();
  while (p_.output.BlockDone != 1 && ticks() - start <= kStopWaitTicks) m.Idle();
  CloseOutput();
  m.Out(0x21, SavedPicMask);
}

void Music::OpenOutput(std::string_view file_name, u16 rate, u16 port, u16 irq) {
  auto& m = p_.m;
  DmaOutput& out = p_.output;
  out.DmaIdle = 1;
  IrqVector = static_cast<u8>(8 + irq);
  out.OutputPort = port;

  const u8 result = port == 0 ? 3 : p_.player.LoadModule(file_name, rate);
  if (result != 0) {
    m.bios().SetVideoMode(0x03);
    m.text().Write("An error occured : ");
    switch (result) {
      case 1:
        m.text().WriteLn("file not found!");
        break;
      case 2:
        m.text().WriteLn("not enough memory to load module!");
        break;
      default:
        m.text().WriteLn("there seems to be no SOUNDBLASTER CARD installed in your system!");
        break;
    }
    m.dos().Exit(0);
  }

  if (p_.probe.ProFlag == 1) {
    const u16 base = port & 0xFF0;
    m.Out(static_cast<u16>(base + 4), kOutputControl);
    MixerPause();
    SavedOutputControl = m.In(static_cast<u16>(base + 5));
    u8 control = static_cast<u8>(SavedOutputControl | kFilterOff);
    if (p_.probe.StereoFlag == 1) control = static_cast<u8>(control | kStereoOn);
    m.Out(static_cast<u16>(base + 5), control);
  }

  out.DmaIdle = 1;
  SavedCardVector = m.dos().GetVector(IrqVector);
  m.dos().SetVector(IrqVector, out.HandlerAddress());
  out.NextBuffer = 2;
  out.BlockDone = 1;
}

void Music::CloseOutput() {
  auto& m = p_.m;
  m.dos().SetVector(IrqVector, SavedCardVector);
  p_.player.UnloadModule();
  if (p_.probe.ProFlag == 1) {
    p_.probe.ProbeBlaster();  // resets the DSP; the port it finds is not used
    const u16 base = p_.output.OutputPort & 0xFF0;
    m.Out(static_cast<u16>(base + 4), kOutputControl);
    MixerPause();
    m.Out(static_cast<u16>(base + 5), SavedOutputControl);
  }
}

void Music::SaveTimerVector() {
  auto& dos = p_.m.dos();
  SavedTimerVector = dos.GetVector(8);
  saved_exit_proc_ = dos.ExitProc();
  dos.SetExitProc([this] { RestoreTimerVector(); });
}

void Music::RestoreTimerVector() {
  if (SavedTimerVector.IsNil()) return;
  auto& dos = p_.m.dos();
  dos.SetExitProc(saved_exit_proc_);
  dos.SetVector(8, SavedTimerVector);
}

}  // namespace qor
