#include "sound/blaster_detect.h"

#include "control/program.h"

namespace qor {

namespace {
constexpr std::uint16_t kFirstBase = 0x210;
constexpr std::uint16_t kLastBase = 0x270;
constexpr int kScanAttempts = 10;
constexpr int kConfirmAttempts = 32;
// One pass of a polling or counting loop on an AT-class machine.
constexpr platform::Time kLoopPass = platform::Micros(1);
}  // namespace

BlasterDetect::BlasterDetect(Program& p) : p_(p) {
  for (std::size_t i = 0; i < CandidateLines.size(); ++i) {
    const u8 line = CandidateLines[i];
    probe_handlers_[i] = p_.m.RegisterHandler([this, line] { IrqProbeHandler(line); });
  }
}

void BlasterDetect::DetectBlaster() {
  if (!ScanBasePort()) return;
  BlasterPresent = 1;
  if (ConfirmReset()) DetectIrq();
  BlasterIrq = IrqSeen;
}

std::optional<BlasterDetect::u8> BlasterDetect::ReadDspByte(u16 poll_limit) {
  for (u16 i = 0; i < poll_limit; ++i) {
    if (p_.m.In(static_cast<u16>(BlasterBase + 0x0E)) & 0x80)
      return p_.m.In(static_cast<u16>(BlasterBase + 0x0A));
  }
  return std::nullopt;
}

bool BlasterDetect::WriteDspByte(u8 value) {
  for (u16 i = 0; i < WritePollLimit; ++i) {
    if ((p_.m.In(static_cast<u16>(BlasterBase + 0x0C)) & 0x80) == 0) {
      p_.m.Out(static_cast<u16>(BlasterBase + 0x0C), value);
      return true;
    }
  }
  return false;
}

bool BlasterDetect::ResetAt(u16 base, int attempts) {
  const u16 saved = BlasterBase;
  BlasterBase = base;  // ReadDspByte reads at the port being tried
  for (int i = 0; i < attempts; ++i) {
    if (ReadDspByte(ReadPollLimit) == 0xAA) return true;
  }
  BlasterBase = saved;
  return false;
}

bool BlasterDetect::ScanBasePort() {
  auto& m = p_.m;
  for (u16 base = kFirstBase; base <= kLastBase; base = static_cast<u16>(base + 0x10)) {
    const u16 reset = static_cast<u16>(base + 0x06);
    m.Out(reset, 1);
    for (int i = 0; i < 4; ++i) m.In(reset);
    m.Out(reset, 0);
    if (ResetAt(base, kScanAttempts)) return true;
  }
  return false;
}

bool BlasterDetect::ConfirmReset() {
  auto& m = p_.m;
  const u16 reset = static_cast<u16>(BlasterBase + 0x06);
  m.Out(reset, 1);
  const u8 from = m.In(reset);
  m.Spend((256 - from) * kLoopPass);  // counting from the value read up to 256
  m.Out(reset, 0);
  return ResetAt(BlasterBase, kConfirmAttempts);
}

void BlasterDetect::DetectIrq() {
  auto& m = p_.m;
  const bool interrupts = m.InterruptsEnabled();
  m.Cli();
  for (std::size_t i = 0; i < CandidateLines.size(); ++i) {
    const u8 vector = static_cast<u8>(8 + CandidateLines[i]);
    SavedVectors[i] = m.Vector(vector);
    m.SetVectorRaw(vector, probe_handlers_[i]);
  }
  if (interrupts) m.Sti();

  IrqSeen = 0;
  WriteDspByte(IrqTestCommand);  // a lost command simply finds no line
  const u8 mask = m.In(0x21);
  m.Out(0x21, mask & 0x53);  // lines 2, 3, 5 and 7 enabled
  for (u16 i = 0; i < IrqWaitCount && IrqSeen == 0; ++i) m.Spend(kLoopPass);
  m.Out(0x21, mask);

  m.Cli();
  for (std::size_t i = 0; i < CandidateLines.size(); ++i) {
    m.SetVectorRaw(static_cast<u8>(8 + CandidateLines[i]), SavedVectors[i]);
  }
  if (interrupts) m.Sti();
}

void BlasterDetect::IrqProbeHandler(u8 line) {
  IrqSeen = line;
  p_.m.In(static_cast<u16>(BlasterBase + 0x0E));  // acknowledges the DSP
  p_.m.Out(0x20, 0x20);
}

}  // namespace qor
