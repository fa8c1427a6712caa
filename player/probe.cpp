#include "player/probe.h"

#include "control/program.h"

namespace qor {

namespace {
constexpr std::uint16_t kFirstBase = 0x210;
constexpr std::uint16_t kLastBase = 0x260;
constexpr int kResetAttempts = 6;
constexpr int kResetPolls = 512;
constexpr int kReadyPolls = 10 * 255;
// One pass of an empty counting loop on an AT-class machine.
constexpr platform::Time kLoopPass = platform::Micros(1);
}  // namespace

BlasterProbe::BlasterProbe(Program& p) : p_(p) {}

void BlasterProbe::MaskDmaChannel(u8 channel) {
  p_.m.Out(0x0A, static_cast<u8>(channel + 4));
}

bool BlasterProbe::WaitWriteReady(u16 base, int polls) {
  for (int i = 0; i < polls; ++i) {
    if ((p_.m.In(static_cast<u16>(base + 0x0C)) & 0x80) == 0) return true;
  }
  return false;
}

bool BlasterProbe::WaitReadReady(u16 base, int polls) {
  for (int i = 0; i < polls; ++i) {
    if (p_.m.In(static_cast<u16>(base + 0x0E)) & 0x80) return true;
  }
  return false;
}

BlasterProbe::u16 BlasterProbe::ProbeBlaster() {
  auto& m = p_.m;
  MaskDmaChannel(1);
  u16 found = 0;
  for (u16 base = kFirstBase; base <= kLastBase && !found; base = static_cast<u16>(base + 0x10)) {
    const u16 reset = static_cast<u16>(base + 0x06);
    m.Out(reset, 1);
    for (int i = 0; i < 4; ++i) m.In(reset);
    m.Out(reset, 0);
    for (int attempt = 0; attempt < kResetAttempts; ++attempt) {
      if (!WaitReadReady(base, kResetPolls)) continue;
      if (m.In(static_cast<u16>(base + 0x0A)) == 0xAA) {
        found = base;
        break;
      }
    }
  }
  if (!found) return 0;
  DspPort = found;
  if (!ResetDsp(found) || !ReadDspVersion(found)) return 0;
  StereoFlag = DspMajor == 3 ? 1 : 0;
  ProFlag = StereoFlag;
  return static_cast<u16>(found + 0x0C);
}

bool BlasterProbe::ResetDsp(u16 base) {
  auto& m = p_.m;
  m.Out(static_cast<u16>(base + 0x06), 1);
  m.Spend(10 * kLoopPass);
  m.Out(static_cast<u16>(base + 0x06), 0);
  if (!WaitWriteReady(base, kReadyPolls)) return false;
  m.Out(static_cast<u16>(base + 0x0C), 0xD1);  // speaker on
  return WaitWriteReady(base, kReadyPolls);
}

bool BlasterProbe::ReadDspVersion(u16 base) {
  auto& m = p_.m;
  if (!WaitWriteReady(base, VersionPollLimit)) return false;
  m.Out(static_cast<u16>(base + 0x0C), 0xE1);
  const u16 data = static_cast<u16>(base + 0x0A);
  u8 major = 0xAA;
  while (major == 0xAA) {  // a reset answer still in the buffer is skipped
    if (!WaitReadReady(base, VersionPollLimit)) return false;
    major = m.In(data);
  }
  if (!WaitReadReady(base, VersionPollLimit)) return false;
  DspMajor = major;
  DspMinor = m.In(data);
  return true;
}

}  // namespace qor
